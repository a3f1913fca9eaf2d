#pragma once
// ReferenceCoderSettings, VoiceCoderSettings: the coder settings the engine's tests and
// benchmarks code with, kept in one place. Templates, so that the engine's own record and the C
// interface's record (the same fields, the same layout) are filled alike.

namespace testutil {

// The reference settings of an 8000 Hz speech coder.
template <typename Settings>
Settings ReferenceCoderSettings() {
  Settings settings{};
  settings.FrameSize = 256;
  settings.Overlap = 25.0;
  settings.GridOrder = 5;
  settings.PhaseBits = 4;
  settings.MaxPhases = 20;
  settings.LevelRange = 60;
  settings.RelThreshold = 40;
  settings.MaxComponents = 30;
  settings.HighLimit = 4000;
  return settings;
}

// A voice coder with 512-sample frames overlapping by half, for rates up to 16000 Hz.
template <typename Settings>
Settings VoiceCoderSettings() {
  Settings settings{};
  settings.FrameSize = 512;
  settings.Overlap = 50.0;
  settings.GridOrder = 5;
  settings.PhaseBits = 5;
  settings.MaxPhases = 30;
  settings.LevelRange = 60;
  settings.RelThreshold = 40;
  settings.MaxComponents = 40;
  settings.HighLimit = 7000;
  return settings;
}

}  // namespace testutil
