#pragma once
// Settings: the library's parameters, read from "Filters.xml" by LoadFilters; the defaults stand
// when the file is missing or leaves a value out.
#include <string>

namespace valuation {

struct Settings {
  double frame_ms = 25.0;  // analysis window
  double hop_ms = 10.0;    // frame step
  double pre_emphasis = 0.97;
  // The spectral envelope compared: this many points on the mel scale from low_hz to high_hz.
  int envelope_points = 26;
  double low_hz = 100.0;
  double high_hz = 7000.0;
  int cepstra = 12;  // cepstral coefficients kept, c1 upwards (c0 is the level)
  // The envelope's floor below the speech's mean power; a noise floor above it sets the floor for
  // both sounds. The valleys between the formants and the weak bands differ more from one speaker
  // to another than from one vowel to another, so they are not compared: another voice's word
  // then aligns with the model much as the model's own voice does.
  double envelope_floor_db = 20.0;
  // A frame is speech when it stands this far above the recording's noise floor.
  double speech_above_noise_db = 12.0;
  // The depth below the loud speech over which a frame's level is compared: quieter frames all
  // count as silence.
  double depth_db = 30.0;
  // The segment distance, relative to the model's own spread, that gives mark 10 and mark 0;
  // marks in between fall on a straight line.
  double distance_for_ten = 0.45;
  double distance_for_zero = 1.0;
  // The rate assumed for a sound whose record gives none (part sounds carry no rate).
  int default_rate = 22050;
};

// The settings in force.
Settings& CurrentSettings();
// Reads the file over the defaults; false (with the defaults kept) when it cannot be read.
bool LoadSettings(const std::string& native_path, Settings& settings, std::string& error);

}  // namespace valuation
