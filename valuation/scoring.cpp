// Session, Prepare, MarkSegment, CommonMark: preparing a valuation and marking its segments.
#include "scoring.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "declip.h"
#include "vowel_formants.h"

namespace valuation {

namespace {

// Sounds the library takes: rates a sound card gives, and up to ten minutes.
constexpr int kLowestRate = 4000;
constexpr int kHighestRate = 192000;
constexpr double kLongestSeconds = 600.0;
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
// Cells searched per warp when the warps are compared.
constexpr std::size_t kWarpSearchCells = 150'000;
// A recording counts as clipped when more of its speech samples than this sit at its extremes.
constexpr double kClippedShare = 0.002;
// The share of a recording's speech frames beside the stretch its word was found in above which
// the learner's spectra are taken relative to the word's own mean; frames this close to the
// stretch (a word's last release, a room's echo of it) count as the word's.
constexpr double kBesideWordShare = 0.25;
constexpr std::size_t kBesideWordFrames = 10;
// Learner frames around a segment's aligned stretch where the segment may still begin or end.
constexpr std::int64_t kSegmentSlackFrames = 3;
// A vowel's mark: the distance of its formants (in the logarithm of frequency) plus this share of
// the spectra's distance, 10 at the first distance and 0 at the second. The spectra carry the two
// voices' difference as much as the vowels': beside the formants they only tell a right vowel
// from a wrong one in the same voice, where the formants differ little.
constexpr double kSpectraInVowel = 0.1;
// Over a noise floor a recording's spectra are the floor's as much as the voice's, while its
// formants are read with the floor taken off: the spectra count for half as much where the loud
// speech stands this little above the floor, and fully from the second. A floor as periodic as
// this is no noise but a sound that rings on (notes dying away), and counts as none.
constexpr double kSpectraHalvedBelowDb = 10.0, kSpectraWholeFromDb = 30.0;
constexpr double kPeriodicFloor = 0.6;
constexpr double kVowelDistanceForTen = 0.1;
constexpr double kVowelDistanceForZero = 0.85;

// A sound's rate; one whose record gives none (0) takes the rate it was aligned at, or the
// settings' default. A negative rate is kept, for the check to refuse: it is no rate at all.
int RateOf(const TWaveData& wave, int remembered, const Settings& settings) {
  if (wave.SampleRate != 0) return wave.SampleRate;
  if (remembered > 0) return remembered;
  return settings.default_rate;
}

// The sound's samples after checking that the library can take them.
const double* Checked(const TWaveData& wave, int rate, const char* what, std::int64_t& count) {
  if (wave.Count < 0) throw Error(std::string("the ") + what + " has a negative sample count");
  if (rate < kLowestRate || rate > kHighestRate)
    throw Error(std::string("the ") + what + " has a sample rate of " + std::to_string(rate) + " Hz");
  count = SampleCount(wave);
  if (count < 0) throw Error(std::string("the ") + what + " has a negative sample count");
  if (static_cast<double>(count) > kLongestSeconds * rate)
    throw Error(std::string("the ") + what + " is longer than " + std::to_string(static_cast<int>(kLongestSeconds)) +
                " seconds");
  // One sample that is no number would turn every spectrum it touches into nothing.
  for (std::int64_t i = 0; i < count; ++i)
    if (!std::isfinite(wave.Samples[i]))
      throw Error(std::string("the ") + what + " has a sample that is not a finite number, at " + std::to_string(i));
  return wave.Samples;
}

// A segment's times are the caller's: one that is no number gives the first sample, and one
// beyond any sound a sample no sound reaches.
std::int64_t MsToSample(int rate, double ms) {
  const double sample = std::nearbyint(rate * ms / 1000.0);
  if (std::isnan(sample)) return 0;
  constexpr double kFarthest = 4.0e18;
  return static_cast<std::int64_t>(std::clamp(sample, -kFarthest, kFarthest));
}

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

Features Slice(const Features& f, std::size_t first, std::size_t last) {
  Features out;
  out.dims = f.dims;
  out.frames = last - first + 1;
  out.values.assign(f.values.begin() + static_cast<std::ptrdiff_t>(first * f.dims),
                    f.values.begin() + static_cast<std::ptrdiff_t>((last + 1) * f.dims));
  out.level.assign(f.level.begin() + static_cast<std::ptrdiff_t>(first),
                   f.level.begin() + static_cast<std::ptrdiff_t>(last + 1));
  return out;
}

double CentroidHz(const Analysis& a, std::size_t f) {
  double weighted = 0.0, total = 0.0;
  const float* p = a.Power(f);
  for (std::size_t b = 0; b < a.Bands(); ++b) {
    weighted += p[b] * a.band_hz[b];
    total += p[b];
  }
  return total > 0.0 ? weighted / total : 0.0;
}

double LevelShare(const Analysis& a, const Speech& s, std::size_t f, const Settings& settings) {
  return std::clamp((a.level_db[f] - s.loud_db + settings.depth_db) / settings.depth_db, 0.0, 1.0);
}

void ClearValues(TPhonSegment& segment) {
  segment.EntriesUsed = 0;
  for (int i = 0; i < kPhonSegmentEntries; ++i) {
    segment.Pairs[i] = {0.0, 0.0};
    segment.A[i] = segment.B[i] = segment.C[i] = segment.D[i] = 0.0;
  }
}

std::string NameOf(const TPhonSegment& segment) {
  if (segment.Name == nullptr) return {};
  return std::string(segment.Name, static_cast<std::size_t>(std::max(0, CountedLength(segment.Name))));
}

}  // namespace

Session& CurrentSession() {
  static Session session;
  return session;
}

namespace {

bool PrepareSession(const TWaveData& model, const TWaveData& user, const Settings& settings, Session& s,
                    double& shift_ms) {
  s.prepared = false;
  s.measured = false;
  s.model_speech = {};
  s.user_speech = {};
  s.message.clear();
  s.segments.clear();
  s.alignment = {};
  s.model_formants.Reset(0);
  s.user_formants.Reset(0);
  // The last valuation's analyses go before this one's are made: a long sound's are large.
  s.model_analysis = {};
  s.user_analysis = {};
  s.model_features = {};
  s.user_features = {};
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
  // A clipped recording is read with its clipped runs restored; the parts the program cuts are
  // still found in it as it was recorded.
  s.restored = 0;
  if (ClippedShare(user_samples, user_count, s.user_analysis, s.user_speech) > kClippedShare) {
    std::vector<float> restored(user_samples, user_samples + user_count);
    s.restored = RestoreClipped(restored, s.user_rate);
    if (s.restored > 0) {
      s.user_analysis = {};  // not held beside its successor: a long recording's is large
      s.user_analysis = Analyse(restored.data(), user_count, s.user_rate, settings);
      s.user_samples.Restore(std::move(restored));
      Speech again = FindSpeech(s.user_analysis, settings, SoundKind::Recording);
      if (again.found) s.user_speech = std::move(again);
    }
  }
  const std::vector<double> floor = CommonFloor(s.model_speech, s.user_speech, settings);
  s.model_features = Describe(s.model_analysis, s.model_speech, floor, 1.0, settings);
  SubtractMean(s.model_features, s.model_speech.frames);
  s.spread = Spread(s.model_features, s.model_speech);
  const std::size_t first = s.model_speech.first, last = s.model_speech.last;
  // The learner's vocal tract: the warp under which the model's speech is found at least cost.
  // A child's vocal tract, beyond the usual ones, must fit clearly better than they do: the word
  // of a man or a woman saying another vowel than the model's finds chance fits at every warp.
  double usual = std::numeric_limits<double>::infinity(), beyond = usual;
  double usual_warp = 1.0, beyond_warp = 1.0;
  const LogBands user_logs = LogPowers(s.user_analysis, s.user_speech, floor, settings);
  // A pitch that was not found rules nothing out.
  const bool child_pitch = s.model_speech.pitch_hz <= 0.0 || s.user_speech.pitch_hz <= 0.0 ||
                           s.user_speech.pitch_hz >= kChildPitchAbove * s.model_speech.pitch_hz;
  const bool high_voice =
      s.model_speech.pitch_hz > 0.0 && s.user_speech.pitch_hz >= kHighVoicePitchAbove * s.model_speech.pitch_hz;
  for (double warp : kWarps) {
    if ((warp > kUsualWarp && !child_pitch) || (warp < 1.0 && high_voice)) continue;
    const Features u = UserFeatures(s, user_logs, warp, settings, s.user_speech.frames);
    const Alignment a = Align(s.model_features, first, last, u, kWarpSearchCells, true);
    if (a.user.empty()) continue;
    double& best = warp > kUsualWarp ? beyond : usual;
    if (a.mean_cost < best) best = a.mean_cost, (warp > kUsualWarp ? beyond_warp : usual_warp) = warp;
  }
  s.warp = beyond < usual * (1.0 - kBeyondUsualGain) ? beyond_warp : usual_warp;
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
  s.user_features = UserFeatures(s, user_logs, s.warp, settings, s.user_speech.frames);
  s.alignment = Align(s.model_features, first, last, s.user_features);
  if (s.alignment.user.empty()) throw Error("the alignment found no path");
  // The learner's spectra are compared relative to their mean over the recording's speech: a
  // cough, a second word or a remark beside the word pulls that mean away from the word's own,
  // and every frame of the word with it. When much of the speech lies beside the stretch the
  // word was found in, the mean is taken over that stretch and the word found again.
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
  if (static_cast<double>(beside) > kBesideWordShare * static_cast<double>(speech) && beside < speech) {
    // The envelope's floor lies below the word's own power then: a loud cough beside it would
    // raise the floor into the word's weaker bands.
    Speech word = s.user_speech;
    word.power = MeanBandPower(s.user_analysis, in_word);
    s.user_features = UserFeatures(s, LogPowers(s.user_analysis, word, floor, settings), s.warp, settings, in_word);
    Alignment again = Align(s.model_features, first, last, s.user_features);
    if (!again.user.empty()) s.alignment = std::move(again);
  }
  // Where the model's first sample falls in the recording. The program marks nothing after a
  // negative shift, and the marks come from the alignment, not from the shift: a word spoken
  // at once (the model having silence before it) still starts the window at 0.
  const double user_ms = s.user_analysis.FrameMs(static_cast<std::size_t>(s.alignment.user.front()));
  s.shift_ms = std::max(0.0, user_ms - s.model_analysis.FrameMs(first));
  shift_ms = s.shift_ms;
  s.prepared = true;
  return true;
}

}  // namespace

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

void MarkSegment(const TWaveData& model_part, const TWaveData& user_part, const Settings& settings, Session& s,
                 TPhonSegment& segment) {
  ClearValues(segment);
  segment.Mark = -1;
  SegmentResult result;
  result.name = NameOf(segment);
  result.model_start_ms = segment.StartMs;
  result.model_end_ms = segment.EndMs;
  struct Record {
    Session& s;
    SegmentResult& r;
    ~Record() { s.segments.push_back(r); }
  } record{s, result};
  // A pause is not marked.
  if (result.name == " ") {
    segment.Mark = -2;
    result.mark = -2;
    result.note = "pause";
    return;
  }
  std::int64_t model_count = 0, user_count = 0;
  const double* model_samples =
      Checked(model_part, RateOf(model_part, s.model_rate, settings), "model part", model_count);
  const double* user_samples =
      Checked(user_part, RateOf(user_part, s.user_rate, settings), "learner's part", user_count);
  if (!s.prepared) {
    result.note = s.message.empty() ? "the sounds were not aligned" : s.message;
    if (s.message.empty()) s.message = "a segment was valuated before the sounds were aligned";
    return;
  }
  if (model_count == 0) {
    result.note = "empty model part";
    return;
  }
  // Where the parts lie in the sounds that were aligned.
  const bool whole = segment.EndMs <= segment.StartMs;
  const std::int64_t model_at =
      s.model_samples.Find(model_samples, model_count, whole ? 0 : MsToSample(s.model_rate, segment.StartMs));
  if (model_at < 0) {
    result.note = "the model part is not from the aligned model";
    s.message = "a segment was valuated against another model than the one aligned";
    return;
  }
  result.model_start_ms = 1000.0 * static_cast<double>(model_at) / s.model_rate;
  result.model_end_ms = 1000.0 * static_cast<double>(model_at + model_count) / s.model_rate;
  const Analysis& ma = s.model_analysis;
  const Analysis& ua = s.user_analysis;
  // The model frames whose middle lies in the part.
  auto frame_of = [](const Analysis& a, std::int64_t sample) {
    return std::clamp<std::int64_t>((sample - a.window / 2 + a.hop / 2) / a.hop, 0,
                                    static_cast<std::int64_t>(a.frames) - 1);
  };
  const auto i0 = static_cast<std::size_t>(frame_of(ma, model_at));
  const auto i1 = static_cast<std::size_t>(
      std::max<std::int64_t>(static_cast<std::int64_t>(i0), frame_of(ma, model_at + model_count) - 1));
  // The learner's frame of model frame i by the whole sounds' alignment.
  const Alignment& al = s.alignment;
  auto user_frame = [&al](std::size_t i) {
    const auto n = static_cast<std::int64_t>(al.user.size());
    // Model frames outside its speech follow the learner's frames one to one.
    const std::int64_t k = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(al.model_first);
    if (k < 0) return al.user.front() + k;
    if (k >= n) return al.user.back() + (k - n + 1);
    return static_cast<std::int64_t>(al.user[static_cast<std::size_t>(k)]);
  };
  // The learner's stretch: from the alignment while the learner's window is the one the shift
  // gave; where the learner moved or stretched the window, the part the program cut.
  std::int64_t j0 = 0, j1 = 0;
  bool aligned = false;
  const std::int64_t expected_user = MsToSample(s.user_rate, s.shift_ms + segment.StartMs);
  const std::int64_t user_at =
      s.user_samples.Find(user_samples, user_count, whole ? MsToSample(s.user_rate, s.shift_ms) : expected_user);
  const bool own_window = user_at >= 0 && user_at == (whole ? MsToSample(s.user_rate, s.shift_ms) : expected_user) &&
                          std::abs(user_count - MsToSample(s.user_rate, 1000.0 * model_count / s.model_rate)) <= 2;
  if (user_count > 0 && user_at >= 0 && !own_window) {
    j0 = frame_of(ua, user_at);
    j1 = std::max(j0, frame_of(ua, user_at + user_count) - 1);
    result.note = "the learner's window";
  } else if (user_count > 0 && user_at < 0) {
    result.note = "the learner's part is not from the aligned recording";
    s.message = "a segment was valuated against another recording than the one aligned";
    return;
  } else {
    aligned = true;
    j0 = user_frame(i0) - kSegmentSlackFrames;
    j1 = user_frame(i1) + kSegmentSlackFrames;
    const auto top = static_cast<std::int64_t>(ua.frames) - 1;
    j0 = std::clamp<std::int64_t>(j0, 0, top);
    j1 = std::clamp<std::int64_t>(j1, j0, top);
    result.note = "aligned";
  }
  result.user_start_ms = ua.FrameMs(static_cast<std::size_t>(j0));
  result.user_end_ms = ua.FrameMs(static_cast<std::size_t>(j1)) + settings.frame_ms;
  const std::size_t model_speech = SpeechFrames(s.model_speech, i0, i1 + 1);
  if (model_speech > 0 &&
      SpeechFrames(s.user_speech, static_cast<std::size_t>(j0), static_cast<std::size_t>(j1) + 1) == 0) {
    result.note = "no speech in the learner's stretch";
    return;
  }
  // The segment aligned again inside its stretch, so its own borders are found.
  const Features stretch = Slice(s.user_features, static_cast<std::size_t>(j0), static_cast<std::size_t>(j1));
  const Alignment local = Align(s.model_features, i0, i1, stretch);
  std::vector<float> m(s.model_features.dims), u(s.model_features.dims);
  double sum = 0.0, weights = 0.0;
  for (std::size_t k = 0; k < local.user.size(); ++k) {
    const std::size_t i = i0 + k;
    const auto j = static_cast<std::size_t>(local.user[k]);
    const double w = s.model_speech.frames[i] ? 1.0 : 0.3;
    for (std::size_t c = 0; c < m.size(); ++c) {
      m[c] = s.model_features.Frame(i)[c];
      u[c] = stretch.Frame(j)[c];
    }
    sum += w * std::sqrt(SquaredDistance(m.data(), u.data(), m.size()));
    weights += w;
  }
  result.distance = (weights > 0.0 ? sum / weights : 0.0) / s.spread;
  // A vowel is judged mostly by its formants; the spectra's distance, which carries the two
  // speakers' difference as well, only adds to it.
  FormantSet model_formants{}, user_formants{};
  // The learner's frame of model frame i: by the segment's own path inside it; beyond it, where
  // a vowel may be sought, by the whole alignment, or one to one in a window the learner cut.
  auto user_of = [&](std::size_t i) {
    std::int64_t j = 0;
    if (i >= i0 && i - i0 < local.user.size())
      j = j0 + local.user[i - i0];
    else if (aligned)
      j = user_frame(i);
    else if (i < i0)
      j = j0 + local.user.front() - static_cast<std::int64_t>(i0 - i);
    else
      j = j0 + local.user.back() + static_cast<std::int64_t>(i - (i0 + local.user.size() - 1));
    return static_cast<std::size_t>(std::clamp<std::int64_t>(j, 0, static_cast<std::int64_t>(ua.frames) - 1));
  };
  const double formants = FormantDistance(s, i0, local.user.size(), user_of, settings, model_formants, user_formants);
  double scaled = 0.0;
  result.model_formants = model_formants;
  result.user_formants = user_formants;
  if (formants >= 0.0) {
    result.formants = formants;
    const double above_floor = s.user_speech.noise_voicing > kPeriodicFloor
                                   ? kSpectraWholeFromDb
                                   : s.user_speech.loud_db - s.user_speech.noise_db;
    const double share =
        kSpectraInVowel *
        std::clamp((above_floor - kSpectraHalvedBelowDb) / (kSpectraWholeFromDb - kSpectraHalvedBelowDb), 0.5, 1.0);
    const double vowel = share * result.distance + formants;
    scaled = 10.0 * (kVowelDistanceForZero - vowel) / (kVowelDistanceForZero - kVowelDistanceForTen);
  } else {
    scaled = 10.0 * (settings.distance_for_zero - result.distance) /
             (settings.distance_for_zero - settings.distance_for_ten);
  }
  segment.Mark = static_cast<std::int32_t>(std::clamp(std::nearbyint(scaled), 0.0, 10.0));
  result.mark = segment.Mark;

  // The value arrays: the model's frames in up to 20 equal slices; per slice the levels of the
  // model and of the learner's frames aligned to it (pairs, as shares of each sound's range
  // down to the compared depth), and the spectral centroids at the slice's first and last frame
  // (A and C the model's, B and D the learner's).
  const std::size_t frames = i1 - i0 + 1;
  const std::size_t slices = std::min<std::size_t>(kPhonSegmentEntries, frames);
  for (std::size_t k = 0; k < slices; ++k) {
    const std::size_t a = k * frames / slices, b = std::max(a, (k + 1) * frames / slices - 1);
    double model_level = 0.0, user_level = 0.0;
    for (std::size_t q = a; q <= b; ++q) {
      model_level += LevelShare(ma, s.model_speech, i0 + q, settings);
      user_level += LevelShare(ua, s.user_speech, static_cast<std::size_t>(j0 + local.user[q]), settings);
    }
    segment.Pairs[k].First = model_level / static_cast<double>(b - a + 1);
    segment.Pairs[k].Second = user_level / static_cast<double>(b - a + 1);
    segment.A[k] = CentroidHz(ma, i0 + a);
    segment.C[k] = CentroidHz(ma, i0 + b);
    segment.B[k] = CentroidHz(ua, static_cast<std::size_t>(j0 + local.user[a]));
    segment.D[k] = CentroidHz(ua, static_cast<std::size_t>(j0 + local.user[b]));
  }
  segment.EntriesUsed = static_cast<std::int32_t>(slices);
}

std::int32_t CommonMark(const TPhonSegment* segments, std::int32_t count) {
  if (segments == nullptr || count <= 0) return -1;
  double sum = 0.0;
  int n = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t mark = segments[i].Mark;
    if (mark < 0) continue;
    sum += std::min(mark, 10);
    ++n;
  }
  if (n == 0) return -1;
  return static_cast<std::int32_t>(std::nearbyint(sum / n));
}

}  // namespace valuation
