// Prepare: the learner's recording aligned to the model, and what each segment's mark is then
// read from (both sounds' speech, features and formant finders, the learner's vocal tract).
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "declip.h"
#include "scoring.h"
#include "sound_checks.h"

namespace valuation {

namespace {

// Frequency warps tried for the learner's voice: from a longer vocal tract than the model's to a
// shorter one (a woman's voice against a man's, and beyond the usual ones a child's).
constexpr double kWarps[] = {0.86, 0.9, 0.94, 0.98, 1.02, 1.06, 1.1, 1.14, 1.18, 1.23, 1.28, 1.33, 1.38, 1.44, 1.5};
constexpr double kUsualWarp = 1.18;
constexpr double kBeyondUsualGain = 0.04;  // the share of the cost a child's warp must save
// A child's warp is tried only for a learner whose pitch lies this far above the model's: a
// child's short vocal tract comes with a voice more than twice as high as a man's, a woman's with
// one less high, and the word of a man or a woman in another voice than the model's, above all
// with another vowel, may fit a child's warp by chance.
constexpr double kChildPitchAbove = 2.1;
// A voice pitched this far above the model's (a woman's against a man's) comes with a vocal tract
// no longer than the model's: a warp below 1, found by chance, would read her formants in a man's
// band, where her first formant may split in two and her second be lost.
constexpr double kHighVoicePitchAbove = 1.7;
// The share of a usual warp that the learner's vocal tract is taken to differ by. A child's warp
// is taken so far up to the first of these gains, and whole from the second.
constexpr double kUsualWarpTaken = 0.65;
constexpr double kPartTakenGain = 0.15, kWholeTakenGain = 0.35;
// For most voices the costs of neighbouring usual warps differ by a few hundredths, and which is
// least moves with a recording's noise (a floor at -60 dBFS moved one man's from 0.90 to 1.06):
// a warp whose cost lies this share of the least above it still counts by 1/e.
constexpr double kWarpCostSpread = 0.02;
// Cells searched per warp when the warps are compared.
constexpr std::size_t kWarpSearchCells = 150'000;
// A recording counts as clipped when more of its speech samples than this sit at its extremes.
constexpr double kClippedShare = 0.002;
// The share of a recording's speech frames beside the stretch its word was found in above which
// the learner's spectra are taken relative to the word's own mean; frames this close to the
// stretch (a word's last release, a room's echo of it) count as the word's.
constexpr double kBesideWordShare = 0.25;
constexpr std::size_t kBesideWordFrames = 10;

double Spread(const Features& f, const Speech& speech) {
  double sum = 0.0;
  std::size_t n = 0;
  const std::vector<float> zero(f.dims, 0.0f);
  for (std::size_t i = 0; i < f.frames; ++i) {
    if (!speech.frames[i]) continue;
    sum += std::sqrt(SquaredDistance(f.Frame(i), zero.data(), f.dims));
    ++n;
  }
  return n == 0 || sum <= 0.0 ? 1.0 : sum / static_cast<double>(n);
}

// The learner's features at a warp, without their mean over the frames `mean_over`.
Features UserFeatures(const Session& s, const LogBands& logs, double warp, const Settings& settings,
                      const std::vector<std::uint8_t>& mean_over) {
  Features f = Describe(s.user_analysis, logs, warp, settings);
  SubtractMean(f, mean_over);
  return f;
}

// Forgets the last valuation. Its analyses go before this one's are made: a long sound's are
// large.
void Forget(Session& s) {
  s.prepared = false;
  s.measured = false;
  s.model_speech = {};
  s.user_speech = {};
  s.message.clear();
  s.segments.clear();
  s.alignment = {};
  s.model_formants.Reset(0);
  s.user_formants.Reset(0);
  s.model_analysis = {};
  s.user_analysis = {};
  s.model_features = {};
  s.user_features = {};
}

// A clipped recording is read with its clipped runs restored; the parts the program cuts are
// still found in it as it was recorded.
void RestoreIfClipped(Session& s, const double* samples, std::int64_t count, const Settings& settings) {
  s.restored = 0;
  if (ClippedShare(samples, count, s.user_analysis, s.user_speech) <= kClippedShare) return;
  std::vector<float> restored(samples, samples + count);
  s.restored = RestoreClipped(restored, s.user_rate);
  if (s.restored == 0) return;
  s.user_analysis = {};  // not held beside its successor: a long recording's is large
  s.user_analysis = Analyse(restored.data(), count, s.user_rate, settings);
  s.user_samples.Restore(std::move(restored));
  Speech again = FindSpeech(s.user_analysis, settings, SoundKind::Recording);
  if (again.found) s.user_speech = std::move(again);
}

// The learner's vocal tract: the warp under which the model's speech is found at least cost,
// among the usual warps read between those that fit nearly as well.
// A child's vocal tract, beyond the usual ones, must fit clearly better than they do: the word
// of a man or a woman saying another vowel than the model's finds chance fits at every warp.
void FindVocalTract(Session& s, const LogBands& user_logs, const Settings& settings) {
  double usual = std::numeric_limits<double>::infinity(), beyond = usual;
  double beyond_warp = 1.0;
  std::vector<WarpCost> tried;
  // A pitch that was not found rules nothing out.
  const bool child_pitch = s.model_speech.pitch_hz <= 0.0 || s.user_speech.pitch_hz <= 0.0 ||
                           s.user_speech.pitch_hz >= kChildPitchAbove * s.model_speech.pitch_hz;
  const bool high_voice =
      s.model_speech.pitch_hz > 0.0 && s.user_speech.pitch_hz >= kHighVoicePitchAbove * s.model_speech.pitch_hz;
  for (double warp : kWarps) {
    if ((warp > kUsualWarp && !child_pitch) || (warp < 1.0 && high_voice)) continue;
    const Features u = UserFeatures(s, user_logs, warp, settings, s.user_speech.frames);
    const Alignment a = Align(s.model_features, s.model_speech.first, s.model_speech.last, u, kWarpSearchCells, true);
    if (a.user.empty()) continue;
    if (warp > kUsualWarp) {
      if (a.mean_cost < beyond) beyond = a.mean_cost, beyond_warp = warp;
    } else {
      usual = std::min(usual, a.mean_cost);
      tried.push_back({warp, a.mean_cost});
    }
  }
  s.warp = beyond < usual * (1.0 - kBeyondUsualGain) ? beyond_warp : UsualWarp(tried);
  // The learner's vocal tract as its formants are read: within the usual range the warp is a rough
  // measure (the whole word's spectra, consonants and the speakers' other differences included),
  // of which a part is taken. Beyond it, the more clearly a child's warp fits, the more of it is
  // taken: a child's own word fits far better than at any usual warp, while a woman's word with
  // another vowel than the model's may find a child's warp by a little.
  const double gain = s.warp > kUsualWarp ? 1.0 - beyond / usual : 0.0;
  const double share =
      kUsualWarpTaken +
      (1.0 - kUsualWarpTaken) * std::clamp((gain - kPartTakenGain) / (kWholeTakenGain - kPartTakenGain), 0.0, 1.0);
  s.tract =
      std::pow(std::min(s.warp, kUsualWarp), kUsualWarpTaken) * std::pow(std::max(1.0, s.warp / kUsualWarp), share);
}

// The learner's spectra are compared relative to their mean over the recording's speech: a
// cough, a second word or a remark beside the word pulls that mean away from the word's own,
// and every frame of the word with it. When much of the speech lies beside the stretch the
// word was found in, the mean is taken over that stretch and the word found again.
void FindWordAgainWithoutSpeechBeside(Session& s, const std::vector<double>& floor, const Settings& settings) {
  const auto found_first = static_cast<std::size_t>(s.alignment.user.front());
  const auto found_last = static_cast<std::size_t>(s.alignment.user.back());
  std::vector<std::uint8_t> in_word(s.user_speech.frames.size(), 0);
  std::size_t beside = 0, speech = 0;
  for (std::size_t j = 0; j < in_word.size(); ++j) {
    if (!s.user_speech.frames[j]) continue;
    ++speech;
    if (j + kBesideWordFrames >= found_first && j <= found_last + kBesideWordFrames)
      in_word[j] = 1;
    else
      ++beside;
  }
  if (static_cast<double>(beside) <= kBesideWordShare * static_cast<double>(speech) || beside >= speech) return;
  // The envelope's floor lies below the word's own power then: a loud cough beside it would
  // raise the floor into the word's weaker bands.
  Speech word = s.user_speech;
  word.power = MeanBandPower(s.user_analysis, in_word);
  s.user_features = UserFeatures(s, LogPowers(s.user_analysis, word, floor, settings), s.warp, settings, in_word);
  Alignment again = Align(s.model_features, s.model_speech.first, s.model_speech.last, s.user_features);
  if (!again.user.empty()) s.alignment = std::move(again);
}

bool PrepareSession(const TWaveData& model, const TWaveData& user, const Settings& settings, Session& s,
                    double& shift_ms) {
  Forget(s);
  s.model_rate = RateOf(model, 0, settings);
  s.user_rate = RateOf(user, 0, settings);
  std::int64_t model_count = 0, user_count = 0;
  const double* model_samples = Checked(model, s.model_rate, "model sound", model_count);
  const double* user_samples = Checked(user, s.user_rate, "recording", user_count);
  s.model_samples.Assign(model_samples, model_count);
  s.user_samples.Assign(user_samples, user_count);
  s.user_analysis = Analyse(user_samples, user_count, s.user_rate, settings);
  s.user_speech = FindSpeech(s.user_analysis, settings, SoundKind::Recording);
  s.model_analysis = Analyse(model_samples, model_count, s.model_rate, settings);
  s.model_speech = FindSpeech(s.model_analysis, settings, SoundKind::Model);
  s.measured = true;
  if (!s.model_speech.found) {
    s.message =
        "no speech in the model sound (" + (model_count == 0 ? std::string("empty") : s.model_speech.why_not) + ")";
    return false;
  }
  if (!s.user_speech.found) {
    s.message = "no speech in the recording (" + (user_count == 0 ? std::string("empty") : s.user_speech.why_not) + ")";
    return false;
  }
  RestoreIfClipped(s, user_samples, user_count, settings);
  const std::vector<double> floor = CommonFloor(s.model_speech, s.user_speech, settings);
  s.model_features = Describe(s.model_analysis, s.model_speech, floor, 1.0, settings);
  SubtractMean(s.model_features, s.model_speech.frames);
  s.spread = Spread(s.model_features, s.model_speech);
  const LogBands user_logs = LogPowers(s.user_analysis, s.user_speech, floor, settings);
  FindVocalTract(s, user_logs, settings);
  s.user_features = UserFeatures(s, user_logs, s.warp, settings, s.user_speech.frames);
  s.alignment = Align(s.model_features, s.model_speech.first, s.model_speech.last, s.user_features);
  if (s.alignment.user.empty()) throw Error("the alignment found no path");
  FindWordAgainWithoutSpeechBeside(s, floor, settings);
  // Where the model's first sample falls in the recording. The program marks nothing after a
  // negative shift, and the marks come from the alignment, not from the shift: a word spoken
  // at once (the model having silence before it) still starts the window at 0.
  const double user_ms = s.user_analysis.FrameMs(static_cast<std::size_t>(s.alignment.user.front()));
  s.shift_ms = std::max(0.0, user_ms - s.model_analysis.FrameMs(s.model_speech.first));
  shift_ms = s.shift_ms;
  s.prepared = true;
  return true;
}

}  // namespace

double UsualWarp(const std::vector<WarpCost>& tried) {
  if (tried.empty()) return 1.0;
  const auto least = std::min_element(tried.begin(), tried.end(),
                                      [](const WarpCost& a, const WarpCost& b) { return a.cost < b.cost; });
  // A cost of nothing (the model against itself) leaves no share to weigh the others by.
  if (!(least->cost > 0.0)) return least->warp;
  double weights = 0.0, sum = 0.0;
  for (const WarpCost& t : tried) {
    const double weight = std::exp(-(t.cost - least->cost) / (kWarpCostSpread * least->cost));
    weights += weight;
    sum += weight * std::log(t.warp);
  }
  return std::exp(sum / weights);
}

bool Prepare(const TWaveData& model, const TWaveData& user, const Settings& settings, Session& s, double& shift_ms) {
  try {
    return PrepareSession(model, user, settings, s, shift_ms);
  } catch (...) {
    // Half-made analyses of this recording, or an earlier one's, must never be shown as its.
    s.prepared = false;
    s.measured = false;
    s.model_speech = {};
    s.user_speech = {};
    s.alignment = {};
    throw;
  }
}

}  // namespace valuation
