// MarkSegment: one segment's stretch found in the learner's recording, and its mark and values.
#include <algorithm>
#include <cmath>

#include "scoring.h"
#include "sound_checks.h"
#include "vowel_formants.h"

namespace valuation {

namespace {

// Learner frames around a segment's aligned stretch where the segment may still begin or end.
constexpr std::int64_t kSegmentSlackFrames = 3;
// Model frames outside its speech count this much in a segment's spectral distance.
constexpr double kSilentFrameWeight = 0.3;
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

// A sound's frame whose middle lies at or after `sample`.
std::size_t FrameOf(const Analysis& a, std::int64_t sample) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>((sample - a.window / 2 + a.hop / 2) / a.hop, 0,
                                                           static_cast<std::int64_t>(a.frames) - 1));
}

// Where a segment lies in the sounds that were aligned: the model's frames [i0, i1] and the
// learner's [j0, j1], from the alignment (`aligned`) or from the part the learner cut.
struct Stretches {
  std::size_t i0 = 0, i1 = 0;
  std::int64_t j0 = 0, j1 = 0;
  bool aligned = false;
};

// The learner's frame of model frame i by the whole sounds' alignment. Model frames outside its
// speech follow the learner's frames one to one.
std::int64_t AlignedFrame(const Alignment& al, std::size_t i) {
  const auto n = static_cast<std::int64_t>(al.user.size());
  const std::int64_t k = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(al.model_first);
  if (k < 0) return al.user.front() + k;
  if (k >= n) return al.user.back() + (k - n + 1);
  return static_cast<std::int64_t>(al.user[static_cast<std::size_t>(k)]);
}

// The segment's stretches, or false with the result's note (and the session's message where the
// caller erred) saying why it gets no mark.
bool FindStretches(const double* model_samples, std::int64_t model_count, const double* user_samples,
                   std::int64_t user_count, const TPhonSegment& segment, const Settings& settings, Session& s,
                   SegmentResult& result, Stretches& out) {
  // Where the parts lie in the sounds that were aligned.
  const bool whole = segment.EndMs <= segment.StartMs;
  const std::int64_t model_at =
      s.model_samples.Find(model_samples, model_count, whole ? 0 : MsToSample(s.model_rate, segment.StartMs));
  if (model_at < 0) {
    result.note = "the model part is not from the aligned model";
    s.message = "a segment was valuated against another model than the one aligned";
    return false;
  }
  result.model_start_ms = 1000.0 * static_cast<double>(model_at) / s.model_rate;
  result.model_end_ms = 1000.0 * static_cast<double>(model_at + model_count) / s.model_rate;
  const Analysis& ma = s.model_analysis;
  const Analysis& ua = s.user_analysis;
  // The model frames whose middle lies in the part.
  out.i0 = FrameOf(ma, model_at);
  out.i1 = static_cast<std::size_t>(std::max<std::int64_t>(
      static_cast<std::int64_t>(out.i0), static_cast<std::int64_t>(FrameOf(ma, model_at + model_count)) - 1));
  // The learner's stretch: from the alignment while the learner's window is the one the shift
  // gave; where the learner moved or stretched the window, the part the program cut.
  const std::int64_t expected_user = MsToSample(s.user_rate, s.shift_ms + segment.StartMs);
  const std::int64_t window_at = whole ? MsToSample(s.user_rate, s.shift_ms) : expected_user;
  const std::int64_t user_at = s.user_samples.Find(user_samples, user_count, window_at);
  const bool own_window = user_at >= 0 && user_at == window_at &&
                          std::abs(user_count - MsToSample(s.user_rate, 1000.0 * model_count / s.model_rate)) <= 2;
  if (user_count > 0 && user_at >= 0 && !own_window) {
    out.j0 = static_cast<std::int64_t>(FrameOf(ua, user_at));
    out.j1 = std::max<std::int64_t>(out.j0, static_cast<std::int64_t>(FrameOf(ua, user_at + user_count)) - 1);
    result.note = "the learner's window";
  } else if (user_count > 0 && user_at < 0) {
    result.note = "the learner's part is not from the aligned recording";
    s.message = "a segment was valuated against another recording than the one aligned";
    return false;
  } else {
    out.aligned = true;
    const auto top = static_cast<std::int64_t>(ua.frames) - 1;
    out.j0 = std::clamp<std::int64_t>(AlignedFrame(s.alignment, out.i0) - kSegmentSlackFrames, 0, top);
    out.j1 = std::clamp<std::int64_t>(AlignedFrame(s.alignment, out.i1) + kSegmentSlackFrames, out.j0, top);
    result.note = "aligned";
  }
  result.user_start_ms = ua.FrameMs(static_cast<std::size_t>(out.j0));
  result.user_end_ms = ua.FrameMs(static_cast<std::size_t>(out.j1)) + settings.frame_ms;
  if (SpeechFrames(s.model_speech, out.i0, out.i1 + 1) > 0 &&
      SpeechFrames(s.user_speech, static_cast<std::size_t>(out.j0), static_cast<std::size_t>(out.j1) + 1) == 0) {
    result.note = "no speech in the learner's stretch";
    return false;
  }
  return true;
}

// The mean distance of the segment's model frames from the learner's frames the segment's own
// path gives them, relative to the model's spread; frames of the model's silence count less.
double SpectralDistance(const Session& s, const Stretches& at, const Features& stretch, const Alignment& local) {
  std::vector<float> m(s.model_features.dims), u(s.model_features.dims);
  double sum = 0.0, weights = 0.0;
  for (std::size_t k = 0; k < local.user.size(); ++k) {
    const std::size_t i = at.i0 + k;
    const auto j = static_cast<std::size_t>(local.user[k]);
    const double w = s.model_speech.frames[i] ? 1.0 : kSilentFrameWeight;
    for (std::size_t c = 0; c < m.size(); ++c) {
      m[c] = s.model_features.Frame(i)[c];
      u[c] = stretch.Frame(j)[c];
    }
    sum += w * std::sqrt(SquaredDistance(m.data(), u.data(), m.size()));
    weights += w;
  }
  return (weights > 0.0 ? sum / weights : 0.0) / s.spread;
}

// The segment's mark, 0 to 10. A vowel is judged mostly by its formants; the spectra's distance,
// which carries the two speakers' difference as well, only adds to it.
std::int32_t Mark(Session& s, const Stretches& at, const Alignment& local, const Settings& settings,
                  SegmentResult& result) {
  // The learner's frame of model frame i: by the segment's own path inside it; beyond it, where
  // a vowel may be sought, by the whole alignment, or one to one in a window the learner cut.
  auto user_of = [&](std::size_t i) {
    std::int64_t j = 0;
    if (i >= at.i0 && i - at.i0 < local.user.size())
      j = at.j0 + local.user[i - at.i0];
    else if (at.aligned)
      j = AlignedFrame(s.alignment, i);
    else if (i < at.i0)
      j = at.j0 + local.user.front() - static_cast<std::int64_t>(at.i0 - i);
    else
      j = at.j0 + local.user.back() + static_cast<std::int64_t>(i - (at.i0 + local.user.size() - 1));
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(j, 0, static_cast<std::int64_t>(s.user_analysis.frames) - 1));
  };
  FormantSet model_formants{}, user_formants{};
  const double formants =
      FormantDistance(s, at.i0, local.user.size(), user_of, settings, model_formants, user_formants);
  result.model_formants = model_formants;
  result.user_formants = user_formants;
  double scaled = 0.0;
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
  return static_cast<std::int32_t>(std::clamp(std::nearbyint(scaled), 0.0, 10.0));
}

// The value arrays: the model's frames in up to 20 equal slices; per slice the levels of the
// model and of the learner's frames aligned to it (pairs, as shares of each sound's range down to
// the compared depth), and the spectral centroids at the slice's first and last frame (A and C
// the model's, B and D the learner's).
void FillValues(const Session& s, const Stretches& at, const Alignment& local, const Settings& settings,
                TPhonSegment& segment) {
  const Analysis& ma = s.model_analysis;
  const Analysis& ua = s.user_analysis;
  auto learner = [&](std::size_t q) { return static_cast<std::size_t>(at.j0 + local.user[q]); };
  const std::size_t frames = at.i1 - at.i0 + 1;
  const std::size_t slices = std::min<std::size_t>(kPhonSegmentEntries, frames);
  for (std::size_t k = 0; k < slices; ++k) {
    const std::size_t a = k * frames / slices, b = std::max(a, (k + 1) * frames / slices - 1);
    double model_level = 0.0, user_level = 0.0;
    for (std::size_t q = a; q <= b; ++q) {
      model_level += LevelShare(ma, s.model_speech, at.i0 + q, settings);
      user_level += LevelShare(ua, s.user_speech, learner(q), settings);
    }
    segment.Pairs[k].First = model_level / static_cast<double>(b - a + 1);
    segment.Pairs[k].Second = user_level / static_cast<double>(b - a + 1);
    segment.A[k] = CentroidHz(ma, at.i0 + a);
    segment.C[k] = CentroidHz(ma, at.i0 + b);
    segment.B[k] = CentroidHz(ua, learner(a));
    segment.D[k] = CentroidHz(ua, learner(b));
  }
  segment.EntriesUsed = static_cast<std::int32_t>(slices);
}

}  // namespace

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
  Stretches at;
  if (!FindStretches(model_samples, model_count, user_samples, user_count, segment, settings, s, result, at)) return;
  // The segment aligned again inside its stretch, so its own borders are found.
  const Features stretch = Slice(s.user_features, static_cast<std::size_t>(at.j0), static_cast<std::size_t>(at.j1));
  const Alignment local = Align(s.model_features, at.i0, at.i1, stretch);
  result.distance = SpectralDistance(s, at, stretch, local);
  segment.Mark = Mark(s, at, local, settings, result);
  result.mark = segment.Mark;
  FillValues(s, at, local, settings, segment);
}

}  // namespace valuation
