#pragma once
// DemoSpeechSettings: the engine's coder settings for the demo course's speech, shared by the tool
// that codes the course's words and the benchmark that stands in for the course.
#include "sound/files/file_coding.h"

// 512-sample frames at 22050 Hz, detailed enough that the model's formants survive coding.
inline TCoderSettings DemoSpeechSettings() {
  TCoderSettings settings{};
  settings.FrameSize = 512;
  settings.Overlap = 25.0;
  settings.GridOrder = 5;
  settings.PhaseBits = 4;
  settings.MaxPhases = 40;
  settings.LevelRange = 60;
  settings.RelThreshold = 50;
  settings.MaxComponents = 60;
  settings.HighLimit = 8000;
  return settings;
}
