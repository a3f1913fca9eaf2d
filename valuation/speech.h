#pragma once
// Speech: where a sound holds speech, found against its own noise floor, and the floor's
// spectrum; a sound without speech is told apart from one with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings.h"
#include "spectra.h"

namespace valuation {

struct Speech {
  bool found = false;
  std::string why_not;               // when nothing was found: what the sound held instead
  double noise_db = kZeroLevelDb;    // frame level of the noise floor
  double loud_db = kZeroLevelDb;     // level of the loud speech frames
  double power = 0.0;                // mean band power of the speech frames
  double pitch_hz = 0.0;             // the median pitch of its loud voiced speech frames
  std::vector<std::uint8_t> frames;  // per frame: speech
  std::vector<double> noise;         // per band: the floor's power relative to `power`
  double noise_voicing = 0.0;        // the floor's mean periodicity: a hiss's is low, a note's ringing on high
  std::size_t first = 0, last = 0;   // first and last speech frame
};

// A model is clean material that may hold speech from its first sample to its last; a
// recording has a stretch of its noise floor somewhere.
enum class SoundKind { Model, Recording };

Speech FindSpeech(const Analysis& analysis, const Settings& settings, SoundKind kind);

// Frames of speech in [first, last).
std::size_t SpeechFrames(const Speech& speech, std::size_t first, std::size_t last);

// The mean band power of a sound's frames marked in `frames`; 0 when none is.
double MeanBandPower(const Analysis& analysis, const std::vector<std::uint8_t>& frames);

// The share of a recording's speech samples that sit at its extreme values (clipped), 0 when it
// holds no run of such samples.
double ClippedShare(const double* samples, std::int64_t count, const Analysis& analysis, const Speech& speech);

}  // namespace valuation
