#pragma once
// The library's parameters, read from "Filters.xml" by LoadFilters; the defaults stand when the
// file is missing or leaves a value out.
#include <string>

namespace valuation {

struct Settings {
  double FrameMs = 25.0;  // analysis window
  double HopMs = 10.0;    // frame step
  int MelBands = 26;
  double LowHz = 100.0;
  double HighHz = 7000.0;
  int Cepstra = 12;  // cepstral coefficients kept, c1 upwards (c0 is the level)
  double PreEmphasis = 0.97;
  // Frames quieter than the loudest by more than this are silence for the alignment.
  double SilenceDb = 45.0;
  // The DTW distance per step, divided by the model's own spread, that gives mark 10 and mark 0;
  // marks in between fall on a straight line.
  double BestDistance = 0.55;
  double WorstDistance = 1.05;
  // The rate assumed for a sound whose record gives none (part sounds carry no rate).
  int DefaultRate = 22050;
};

// The settings in force.
Settings& CurrentSettings();
// Reads the file over the defaults; false (with the defaults kept) when it cannot be read.
bool LoadSettings(const std::string& native_path, Settings& settings, std::string& error);

}  // namespace valuation
