// CopyCodecFrame, FreeCodecFrame: copying and releasing the arrays of a TCodecFrame.
#include "sound/codec/codec_frame.h"

// Copies a frame field by field and gives spectral kinds their own Levels and Phases. Freeing
// releases the array storage of a spectral frame.
void CopyCodecFrame(const TCodecFrame& source, TCodecFrame& dest) {
  dest.Count = source.Count;
  dest.Kind = source.Kind;
  dest.NBins = source.NBins;
  if (source.IsSpectral()) {
    dest.Levels = source.Levels;
    dest.Phases = source.Phases;
  } else {
    dest.Levels.clear();
    dest.Phases.clear();
  }
}

void FreeCodecFrame(TCodecFrame& frame) {
  if (!frame.IsSpectral()) return;
  // Swapping with an empty vector frees the capacity, which clear would keep.
  std::vector<double>().swap(frame.Levels);
  std::vector<double>().swap(frame.Phases);
}
