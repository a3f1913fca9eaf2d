// FormantDistance: a vowel's frames found in both sounds and their formants compared.
#include "vowel_formants.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace valuation {

namespace {

// A vowel's frames lie within this of the sound's loud speech.
constexpr double kVowelBelowLoudDb = 18.0;
// Where a vowel's label holds too little of it: the vowel is sought this many frames around the
// label, as the voiced frames within this of its loudest one.
constexpr std::size_t kVowelSearchFrames = 5;
constexpr double kNucleusBelowPeakDb = 8.0;
constexpr float kVowelVoicing = 0.5f;
constexpr float kNucleusVoicing = 0.3f;  // its edges: a short vowel's transitions are less periodic
// How far from the frames the alignment gives a vowel's learner frames are sought, and how close
// to the loudest frame around it a model's segment must come to be taken for a vowel.
constexpr std::size_t kNucleusReachFrames = 7;
constexpr float kPeakWithinDb = 1.5f;

// A sound's noise floor, as its formants are read: frames outside its speech within this of the
// floor's level, up to this many spread over the sound, and none unless there are at least so
// many (a model's silence is digital zero, no floor at all).
constexpr double kNoiseFrameAboveFloorDb = 3.0;
constexpr std::size_t kMostNoiseFrames = 64, kFewestNoiseFrames = 5;
// A sound's speech fills the bands whose power stands within this of its strongest band's.
constexpr double kContentBelowPeakDb = 35.0;

// The frames of a sound's noise floor that its formants are read against.
std::vector<std::size_t> NoiseFrames(const Analysis& a, const Speech& speech) {
  std::vector<std::size_t> quiet;
  for (std::size_t i = 0; i < a.frames; ++i)
    if (!speech.frames[i] && !a.zero[i] && a.level_db[i] <= speech.noise_db + kNoiseFrameAboveFloorDb)
      quiet.push_back(i);
  if (quiet.size() < kFewestNoiseFrames) return {};
  const std::size_t taken = std::min(kMostNoiseFrames, quiet.size());
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < taken; ++k) out.push_back(quiet[k * quiet.size() / taken]);
  return out;
}

// The top of the band that a sound's speech fills: the highest of its narrow bands whose power
// summed over the speech stands within kContentBelowPeakDb of the strongest band's; 0 when the highest
// band does (the speech reaches the top of what was analysed). A telephone's or a headset's
// recording stops short, whatever rate it was stored at.
double ContentTopHz(const Analysis& a, const Speech& speech) {
  std::vector<double> summed(a.Bands(), 0.0);
  for (std::size_t f = 0; f < a.frames; ++f) {
    if (!speech.frames[f]) continue;
    const float* p = a.Power(f);
    for (std::size_t b = 0; b < a.Bands(); ++b) summed[b] += p[b];
  }
  if (summed.empty()) return 0.0;
  const double least = *std::max_element(summed.begin(), summed.end()) * std::pow(10.0, -kContentBelowPeakDb / 10.0);
  if (least <= 0.0) return 0.0;
  for (std::size_t b = a.Bands(); b-- > 0;)
    if (summed[b] >= least) return b + 1 == a.Bands() ? 0.0 : a.band_hz[b];
  return 0.0;
}

// One of a sound's frames as the formant finder reads it: the sample before it first.
void ReadFrame(const SampleCopy& samples, const Analysis& a, std::size_t frame, std::vector<double>& buffer) {
  buffer.resize(static_cast<std::size_t>(a.window) + 1);
  samples.Read(static_cast<std::int64_t>(frame) * a.hop - 1, a.window + 1, buffer.data());
}

// The resonances of the frames `frames` of a sound in band `band`, each frame read from the
// sound's samples once, with the sound's noise floor taken off.
std::vector<Resonances> FormantsOf(FormantFrames& cache, std::size_t band, const SampleCopy& samples, const Analysis& a,
                                   const Speech& speech, double pre_emphasis, const std::vector<std::size_t>& frames) {
  std::vector<Resonances> out;
  if (frames.empty()) return out;
  if (cache.count != a.frames) cache.Reset(a.frames);
  FormantFrames::Band& b = cache.Ready(band);
  std::vector<double> buffer;
  for (std::size_t f : frames) {
    if (!b.known[f]) {
      if (!b.finder) {
        if (cache.content_hz < 0.0) cache.content_hz = ContentTopHz(a, speech);
        b.finder =
            std::make_shared<FormantFinder>(a.rate, a.window, pre_emphasis, kFormantBandsHz[band], cache.content_hz);
        // The floor is learnt once per sound, by the first band's finder.
        const auto learnt = std::find_if(cache.bands.begin(), cache.bands.end(), [&](const FormantFrames::Band& other) {
          return other.finder && other.finder != b.finder;
        });
        if (learnt != cache.bands.end()) {
          b.finder->TakeNoiseOf(*learnt->finder);
        } else {
          for (std::size_t quiet : NoiseFrames(a, speech)) {
            ReadFrame(samples, a, quiet, buffer);
            b.finder->AddNoise(buffer.data());
          }
        }
      }
      ReadFrame(samples, a, f, buffer);
      b.frames[f] = b.finder->Find(buffer.data());
      b.known[f] = 1;
    }
    out.push_back(b.frames[f]);
  }
  return out;
}

// A vowel's formants in the band where they hold steadiest over its frames.
FormantSet SteadiestFormants(FormantFrames& cache, const SampleCopy& samples, const Analysis& a, const Speech& speech,
                             double pre_emphasis, const std::vector<std::size_t>& frames, double scale) {
  FormantSet best{0.0, 0.0, 0.0};
  double least = std::numeric_limits<double>::infinity();
  for (std::size_t band = 0; band < kModelBands; ++band) {
    double spread = 0.0;
    const FormantSet found =
        Track(FormantsOf(cache, band, samples, a, speech, pre_emphasis, frames), scale, &spread, Recording::Clean);
    if (spread < least) least = spread, best = found;
  }
  return best;
}

// The frames of a sound within kNucleusReachFrames of `frames` (not empty): the first and the last.
std::pair<std::size_t, std::size_t> ReachOf(const Analysis& a, const std::vector<std::size_t>& frames) {
  const auto [lowest, highest] = std::minmax_element(frames.begin(), frames.end());
  return {*lowest > kNucleusReachFrames ? *lowest - kNucleusReachFrames : 0,
          std::min(*highest + kNucleusReachFrames, a.frames - 1)};
}

// Whether the loudest of a sound's frames `frames` is within kPeakWithinDb of the loudest speech
// frame within kNucleusReachFrames of them.
bool IsLocalPeak(const Analysis& a, const Speech& speech, const std::vector<std::size_t>& frames) {
  if (frames.empty()) return false;
  float own = -std::numeric_limits<float>::infinity(), around = own;
  for (std::size_t i : frames) own = std::max(own, a.level_db[i]);
  const auto [first, last] = ReachOf(a, frames);
  for (std::size_t i = first; i <= last; ++i)
    if (speech.frames[i]) around = std::max(around, a.level_db[i]);
  return own >= around - kPeakWithinDb;
}

// The loud voiced stretch of a sound around its loudest voiced frame among [seek_first,
// seek_last], reaching no further than [lowest, highest], of frames that are `usable`; nothing
// when no frame qualifies.
std::optional<std::pair<std::size_t, std::size_t>> LoudVoicedStretch(const Analysis& a, std::size_t seek_first,
                                                                     std::size_t seek_last, std::size_t lowest,
                                                                     std::size_t highest,
                                                                     const std::function<bool(std::size_t)>& usable) {
  std::size_t peak = seek_first;
  bool any = false;
  for (std::size_t i = seek_first; i <= seek_last; ++i)
    if (usable(i) && a.voicing[i] > kVowelVoicing && (!any || a.level_db[i] > a.level_db[peak])) peak = i, any = true;
  if (!any) return std::nullopt;
  auto inside = [&](std::size_t i) {
    return usable(i) && a.voicing[i] > kNucleusVoicing && a.level_db[i] >= a.level_db[peak] - kNucleusBelowPeakDb;
  };
  std::size_t first = peak, last = peak;
  while (first > lowest && inside(first - 1)) --first;
  while (last < highest && inside(last + 1)) ++last;
  return std::make_pair(first, last);
}

// The middle of the loud voiced stretch around the loudest voiced frame within
// kNucleusReachFrames of the frames `near`; empty when there is none.
std::vector<std::size_t> Nucleus(const Analysis& a, const Speech& speech, const std::vector<std::size_t>& near) {
  std::vector<std::size_t> out;
  if (near.empty()) return out;
  const auto [first, last] = ReachOf(a, near);
  const auto stretch = LoudVoicedStretch(a, first, last, first, last, [&](std::size_t j) { return speech.frames[j]; });
  if (!stretch) return out;
  // Its first and last fifth go to the transitions.
  const auto [from, to] = *stretch;
  const std::size_t length = to - from + 1;
  for (std::size_t j = from + length / 5; j <= to - length / 5; ++j) out.push_back(j);
  return out;
}

// The band for a voice whose vocal tract is `warp` times shorter than a man's: a man's band,
// scaled as the voice scales every formant.
std::size_t BandOfTract(double warp) {
  const double top = kFormantTopHz * warp;
  std::size_t best = 0;
  for (std::size_t band = 1; band < kFormantBandsHz.size(); ++band)
    if (std::abs(kFormantBandsHz[band] - top) < std::abs(kFormantBandsHz[best] - top)) best = band;
  return best;
}

}  // namespace

double FormantDistance(Session& s, std::size_t i0, std::size_t n,
                       const std::function<std::size_t(std::size_t)>& user_of, const Settings& settings,
                       FormantSet& model_out, FormantSet& user_out) {
  const Analysis& ma = s.model_analysis;
  auto vowel_like = [&](std::size_t i) {
    return s.model_speech.frames[i] && ma.level_db[i] >= s.model_speech.loud_db - kVowelBelowLoudDb;
  };
  std::vector<std::size_t> model_frames, user_frames;
  auto take = [&](std::size_t first, std::size_t last) {
    model_frames.clear();
    user_frames.clear();
    for (std::size_t i = first; i <= last; ++i) {
      if (!vowel_like(i)) continue;
      model_frames.push_back(i);
      const std::size_t j = user_of(i);
      if (s.user_speech.frames[j] && s.user_analysis.level_db[j] >= s.user_speech.loud_db - kVowelBelowLoudDb - 6.0)
        user_frames.push_back(j);
    }
  };
  // The vowel's steady middle: its first and last fifth go to the transitions.
  if (n == 0) return -1.0;
  take(i0 + n / 5, i0 + n - 1 - n / 5);
  if (model_frames.size() < 3 || model_frames.size() * 2 < n - 2 * (n / 5)) {
    // A vowel's label may miss most of it: a model labelled by a synthesiser's own events gives a
    // vowel after a sonorant a few frames at its end, and the closure of the stop after it.
    // The vowel is then the loud voiced stretch around the segment's loudest voiced frame.
    const std::size_t reach = kVowelSearchFrames;
    const std::size_t lowest = i0 > reach ? i0 - reach : 0, highest = std::min(i0 + n - 1 + reach, ma.frames - 1);
    const auto stretch = LoudVoicedStretch(ma, i0, i0 + n - 1, lowest, highest, vowel_like);
    if (!stretch) return -1.0;
    const auto [first, last] = *stretch;
    const std::size_t length = last - first + 1;
    take(first + length / 5, last - length / 5);
    if (model_frames.size() < 3) return -1.0;
  }
  // The learner's vowel may lie a little off where the alignment puts it: another voice's
  // consonants and vowels last otherwise, and its spectra match the model's only roughly. Where
  // the model's frames are the loudest of their surroundings (a vowel, not a sonorant beside
  // one), the learner's vowel is the loud voiced stretch around the learner's loudest voiced
  // frame near them.
  if (IsLocalPeak(s.model_analysis, s.model_speech, model_frames)) {
    std::vector<std::size_t> nucleus = Nucleus(s.user_analysis, s.user_speech, user_frames);
    if (nucleus.size() >= 2) user_frames = std::move(nucleus);
  }
  if (user_frames.size() < 2) return -1.0;
  // Each voice's formants where its vocal tract puts them: the model's as a man's, in the band
  // where its vowel holds steadiest (a course's model is a clean recording of one vowel); the
  // learner's as the alignment's warp says, in the band that warp gives. The learner's stretch
  // may hold frames of its neighbours, whose stray formants a steadiness test would blame on the
  // band.
  model_out = SteadiestFormants(s.model_formants, s.model_samples, s.model_analysis, s.model_speech,
                                settings.pre_emphasis, model_frames, 1.0);
  user_out = Track(FormantsOf(s.user_formants, BandOfTract(s.warp), s.user_samples, s.user_analysis, s.user_speech,
                              settings.pre_emphasis, user_frames),
                   s.warp);
  if (model_out[0] <= 0.0 || model_out[1] <= 0.0 || user_out[0] <= 0.0 || user_out[1] <= 0.0) return -1.0;
  const double d1 = std::log(user_out[0] / s.tract / model_out[0]);
  const double d2 = std::log(user_out[1] / s.tract / model_out[1]);
  return std::sqrt(d1 * d1 + d2 * d2);
}

}  // namespace valuation
