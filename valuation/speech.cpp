// FindSpeech, SpeechFrames, ClippedShare: the speech of a sound against its own noise
// floor.
#include "speech.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

namespace valuation {

namespace {

// Speech frames closer than this to each other are one stretch of speech; a stretch shorter
// than the shortest is a click.
constexpr std::size_t kGapFrames = 4;
constexpr std::size_t kShortestStretch = 3;
// A sound holds speech when this many of its speech frames are periodic (voiced) without being
// one spectral line (a whistle or a tone) or a few (tones at once).
constexpr std::size_t kVoicedFrames = 3;
constexpr double kVoiced = 0.5;
// A low-rate codec may leave a man's back vowel with more than four fifths of its power in the
// harmonic at its first formant; a tone or a whistle holds nearly all of it in its line.
constexpr double kLine = 0.9;
constexpr double kLines = 0.95;
// Noise finds periodicity by chance in a few frames here and there, never in a vowel's run of
// them: a sound whose speech frames are voiced less than this share, and never in this many
// frames of one run, is noise (a breath, a hiss that swells and fades like syllables, a burst).
// A run goes on over one frame that is not periodic, at about the same pitch: a deep voice's
// period nearly fills the window, and every other frame of its vowel may hold too little of a
// second period to show it.
constexpr double kLeastVoicedShare = 0.2;
constexpr std::size_t kVowelRun = 5;
constexpr double kBridgedPitchStep = 0.15;  // in the logarithm of the pitch: about 16 %
// A voice's pitch is read in its loud frames: in a quiet lead-in (a breath, what a microphone hears
// of a room before the word) periodicity is found by chance, at any pitch.
constexpr double kPitchBelowLoudDb = 20.0;
// Speech stands this far above the floor at its loudest, and reaches down this far below its
// loud frames.
constexpr double kLeastRangeDb = 15.0;
// Within a band where the noise is weaker than the voice's own loudness, less rise suffices: the
// test for periodicity that follows still tells a voice from noise.
constexpr double kLeastRangeInBandDb = 10.0;
// There, speech reaches down to this share of the way from the floor to the loud frames: the
// whole band's margin above the floor would leave only the loudest few frames of a word that
// stands little above it, scattered among the noise's own swells (a room's rumble).
constexpr double kInBandAboveShare = 0.6;
constexpr double kDepthBelowLoudDb = 40.0;
constexpr std::size_t kFloorFrames = 3;
// Frames this far above a recording's floor stand out of it.
constexpr double kAboveFloorDb = 6.0;
// Why a sound whose loudness never rises far enough above its floor holds no speech.
constexpr std::string_view kSteadySound = "a steady sound without speech";

double Percentile(std::vector<float> values, double share) {
  if (values.empty()) return kZeroLevelDb;
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
  return values[at];
}

// The quietest stretch of a few frames among [begin, end) by `level`; a large value when empty.
double Quietest(const std::vector<float>& level, std::size_t begin, std::size_t end) {
  double quiet = -kZeroLevelDb;
  for (std::size_t f = begin; f + kFloorFrames <= end || (f == begin && f < end); ++f) {
    const std::size_t n = std::min(kFloorFrames, end - f);
    double sum = 0.0;
    for (std::size_t i = f; i < f + n; ++i) sum += level[i];
    quiet = std::min(quiet, sum / static_cast<double>(n));
  }
  return quiet;
}

// Bands where a quiet voice may stand further above a recording's noise than in the whole band,
// the emphasis undone: a microphone's hiss spreads over all of it and a voice's pitch and first
// formants do not; a room's rumble or a fan lies low, under a voice's second and third formants.
struct LevelBand {
  double low_hz, high_hz;
};
constexpr LevelBand kQuietVoiceBands[] = {{100.0, 1500.0}, {1000.0, 4000.0}};

// A frame's level within `band`.
std::vector<float> BandLevels(const Analysis& a, const Settings& settings, const LevelBand& band) {
  std::vector<double> weight(a.Bands(), 0.0);
  for (std::size_t b = 0; b < a.Bands(); ++b) {
    if (a.band_hz[b] < band.low_hz || a.band_hz[b] > band.high_hz) continue;
    const double w = 2.0 * std::numbers::pi * a.band_hz[b] / a.rate, e = settings.pre_emphasis;
    weight[b] = 1.0 / (1.0 + e * e - 2.0 * e * std::cos(w));
  }
  std::vector<float> level(a.frames);
  for (std::size_t f = 0; f < a.frames; ++f) {
    double sum = 0.0;
    const float* p = a.Power(f);
    for (std::size_t b = 0; b < a.Bands(); ++b) sum += weight[b] * p[b];
    level[f] = a.zero[f] ? kZeroLevelDb : static_cast<float>(10.0 * std::log10(sum + 1e-30));
  }
  return level;
}

// The floor, the loud level and the frames above the speech threshold of a sound by `level` (a
// level per frame), into `s`; false, with why, when its loudness never rises far enough above
// its floor. A model's floor is sought only outside [from, to), its loud frames.
bool Locate(const Analysis& a, const std::vector<float>& level, bool in_band, const Settings& settings, SoundKind kind,
            Speech& s, std::size_t& from, std::size_t& to) {
  const double least_range_db = in_band ? kLeastRangeInBandDb : kLeastRangeDb;
  std::vector<float> sounding;
  for (std::size_t f = 0; f < a.frames; ++f)
    if (!a.zero[f]) sounding.push_back(level[f]);
  if (sounding.empty()) {
    s.why_not = "silence";
    return false;
  }
  s.loud_db = Percentile(sounding, 0.95);
  // The floor: the quietest stretch of a few frames, digital zeros included (a model's
  // silence); a stretch, not a frame, so that a noise floor's own dips do not count. A model may
  // be speech from its first sample to its last: its floor is looked for only outside its loud
  // frames, and without such frames it has none.
  from = 0, to = a.frames;
  if (kind == SoundKind::Model) {
    from = a.frames, to = 0;
    for (std::size_t f = 0; f < a.frames; ++f)
      if (level[f] > s.loud_db - kDepthBelowLoudDb) from = std::min(from, f), to = f + 1;
    s.noise_db = std::min(Quietest(level, 0, from), Quietest(level, to, a.frames));
    if (s.noise_db >= -kZeroLevelDb) s.noise_db = kZeroLevelDb;
  } else {
    s.noise_db = Quietest(level, 0, a.frames);
    // A short word in a long recording over a steady floor (hum, a fan) is a few frames among
    // many, too few to lift the loudest twentieth of all frames out of the floor: its loud
    // frames are then sought among the frames that stand out of the floor.
    if (s.loud_db - s.noise_db < kLeastRangeDb) {
      std::vector<float> standing;
      for (float l : sounding)
        if (l > s.noise_db + kAboveFloorDb) standing.push_back(l);
      if (standing.size() >= kShortestStretch) s.loud_db = Percentile(std::move(standing), 0.95);
    }
  }
  if (s.loud_db - s.noise_db < least_range_db) {
    s.why_not = kSteadySound;
    return false;
  }
  double above = settings.speech_above_noise_db;
  if (in_band) above = std::min(above, kInBandAboveShare * (s.loud_db - s.noise_db));
  const double threshold = std::max(s.noise_db + above, s.loud_db - kDepthBelowLoudDb);
  for (std::size_t f = 0; f < a.frames; ++f) s.frames[f] = !a.zero[f] && level[f] > threshold;
  return true;
}

// A quiet voice over a recording's noise may not rise far enough above it in the whole band: it
// is sought again in bands where the noise may be weaker, its speech being what stands out in any
// of them (a hiss hides a voice's consonants in the upper band, a rumble its vowels in the lower),
// and its floor and loud level then taken back to the frames' own levels, which the rest of the
// library compares with. False, leaving `s` as it was, when no band shows it.
bool LocateInQuieterBands(const Analysis& a, const Settings& settings, SoundKind kind, Speech& s, std::size_t& from,
                          std::size_t& to) {
  Speech found;
  for (const LevelBand& band : kQuietVoiceBands) {
    Speech again = s;
    if (!Locate(a, BandLevels(a, settings, band), true, settings, kind, again, from, to)) continue;
    if (found.frames.empty())
      found = std::move(again);
    else
      for (std::size_t f = 0; f < found.frames.size(); ++f) found.frames[f] |= again.frames[f];
  }
  std::vector<float> loud;
  for (std::size_t f = 0; f < found.frames.size(); ++f)
    if (found.frames[f]) loud.push_back(a.level_db[f]);
  if (loud.empty()) return false;
  s = std::move(found);
  s.why_not.clear();
  s.noise_db = Quietest(a.level_db, 0, a.frames);
  s.loud_db = Percentile(std::move(loud), 0.95);
  return true;
}

// Short gaps inside speech (a stop's closure) belong to it; lone short stretches do not.
void JoinStretches(std::vector<std::uint8_t>& frames) {
  std::size_t f = 0;
  std::size_t previous_end = 0;
  bool any = false;
  while (f < frames.size()) {
    if (!frames[f]) {
      ++f;
      continue;
    }
    std::size_t end = f;
    while (end < frames.size() && frames[end]) ++end;
    if (end - f < kShortestStretch) {
      std::fill(frames.begin() + static_cast<std::ptrdiff_t>(f), frames.begin() + static_cast<std::ptrdiff_t>(end), 0);
    } else {
      if (any && f - previous_end <= kGapFrames)
        std::fill(frames.begin() + static_cast<std::ptrdiff_t>(previous_end),
                  frames.begin() + static_cast<std::ptrdiff_t>(f), 1);
      previous_end = end;
      any = true;
    }
    f = end;
  }
}

// How a sound's speech frames sound: how many there are, how many are periodic (a voice) and how
// many hold their power in a few lines (tones), the longest run of periodic frames, and the
// pitches of the loud periodic ones.
struct Sounding {
  std::size_t frames = 0, voiced = 0, lines = 0, longest_run = 0;
  std::vector<float> pitches;
};

// Also sets the speech's first and last frame.
Sounding HowItSounds(const Analysis& a, Speech& s) {
  Sounding out;
  std::size_t run = 0, missed = 0;
  float last_pitch = 0.0f;
  for (std::size_t i = 0; i < a.frames; ++i) {
    if (!s.frames[i]) {
      run = 0;
      continue;
    }
    if (out.frames == 0) s.first = i;
    s.last = i;
    ++out.frames;
    const bool line = a.line_share[i] > kLine || a.lines_share[i] > kLines;
    out.lines += line;
    const bool periodic = a.voicing[i] > kVoiced && !line;
    out.voiced += periodic;
    if (periodic && a.pitch_hz[i] > 0.0f && a.level_db[i] >= s.loud_db - kPitchBelowLoudDb)
      out.pitches.push_back(a.pitch_hz[i]);
    if (periodic) {
      // Over a frame that is not periodic, a voice goes on at about the pitch it had; noise that
      // finds periodicity by chance finds it at any pitch.
      const bool goes_on = missed == 0 || (a.pitch_hz[i] > 0.0f && last_pitch > 0.0f &&
                                           std::abs(std::log(a.pitch_hz[i] / last_pitch)) < kBridgedPitchStep);
      run = goes_on ? run + 1 : 1;
      missed = 0;
      last_pitch = a.pitch_hz[i];
    } else if (++missed > 1) {
      run = 0;
    }
    out.longest_run = std::max(out.longest_run, run);
  }
  return out;
}

// The floor's spectrum, relative to the speech's power, and how periodic it is: the mean of the
// frames near the floor, digital zeros and a model's loud frames [from, to) left out.
void MeasureFloor(const Analysis& a, SoundKind kind, std::size_t from, std::size_t to, Speech& s) {
  std::size_t quiet = 0;
  for (std::size_t i = 0; i < a.frames; ++i) {
    if (a.zero[i] || s.frames[i] || a.level_db[i] > s.noise_db + 3.0) continue;
    if (kind == SoundKind::Model && i >= from && i < to) continue;
    const float* p = a.Power(i);
    for (std::size_t b = 0; b < a.Bands(); ++b) s.noise[b] += p[b];
    s.noise_voicing += a.voicing[i];
    ++quiet;
  }
  if (quiet > 0) s.noise_voicing /= static_cast<double>(quiet);
  for (double& v : s.noise) v = quiet == 0 ? 0.0 : v / static_cast<double>(quiet) / s.power;
}

}  // namespace

Speech FindSpeech(const Analysis& a, const Settings& settings, SoundKind kind) {
  Speech s;
  s.frames.assign(a.frames, 0);
  s.noise.assign(a.Bands(), 0.0);
  std::size_t from = 0, to = a.frames;
  if (!Locate(a, a.level_db, false, settings, kind, s, from, to)) {
    if (kind == SoundKind::Model || s.why_not != kSteadySound) return s;
    if (!LocateInQuieterBands(a, settings, kind, s, from, to)) return s;
  }
  JoinStretches(s.frames);
  Sounding sounding = HowItSounds(a, s);
  const bool chance_periodic =
      static_cast<double>(sounding.voiced) < kLeastVoicedShare * static_cast<double>(sounding.frames) &&
      sounding.longest_run < kVowelRun;
  if (sounding.frames == 0 || sounding.voiced < kVoicedFrames || chance_periodic) {
    s.why_not = sounding.frames == 0                   ? "no sound above the noise"
                : sounding.lines * 2 > sounding.frames ? "a tone without speech"
                                                       : "noise without speech";
    std::fill(s.frames.begin(), s.frames.end(), 0);
    return s;
  }
  s.power = MeanBandPower(a, s.frames);
  if (!sounding.pitches.empty()) s.pitch_hz = Percentile(std::move(sounding.pitches), 0.5);
  MeasureFloor(a, kind, from, to, s);
  s.found = true;
  return s;
}

std::size_t SpeechFrames(const Speech& speech, std::size_t first, std::size_t last) {
  std::size_t n = 0;
  for (std::size_t f = first; f < last && f < speech.frames.size(); ++f) n += speech.frames[f];
  return n;
}

double MeanBandPower(const Analysis& a, const std::vector<std::uint8_t>& frames) {
  double power = 0.0;
  std::size_t n = 0;
  for (std::size_t f = 0; f < a.frames && f < frames.size(); ++f) {
    if (!frames[f]) continue;
    const float* p = a.Power(f);
    for (std::size_t b = 0; b < a.Bands(); ++b) power += p[b];
    ++n;
  }
  return n == 0 || a.Bands() == 0 ? 0.0 : power / static_cast<double>(n * a.Bands());
}

namespace {

template <typename Visit>
void ForSpeechSamples(std::int64_t count, const Analysis& a, const Speech& speech, Visit visit) {
  for (std::size_t f = 0; f < a.frames; ++f) {
    if (!speech.frames[f]) continue;
    const std::int64_t start = static_cast<std::int64_t>(f) * a.hop;
    for (std::int64_t i = start; i < start + a.hop && i < count; ++i) visit(i);
  }
}

}  // namespace

double ClippedShare(const double* samples, std::int64_t count, const Analysis& a, const Speech& speech) {
  if (!speech.found) return 0.0;
  double top = 0.0;
  ForSpeechSamples(count, a, speech, [&](std::int64_t i) { top = std::max(top, std::abs(samples[i])); });
  if (top <= 0.0) return 0.0;
  // Clipped samples come in runs at the extremes; a lone peak does not count.
  std::int64_t at_top = 0, total = 0, runs = 0;
  ForSpeechSamples(count, a, speech, [&](std::int64_t i) {
    ++total;
    if (std::abs(samples[i]) >= top * 0.995) {
      ++at_top;
      if (i > 0 && std::abs(samples[i - 1]) >= top * 0.995) ++runs;
    }
  });
  if (runs < 8 || total == 0) return 0.0;
  return static_cast<double>(at_top) / static_cast<double>(total);
}

}  // namespace valuation
