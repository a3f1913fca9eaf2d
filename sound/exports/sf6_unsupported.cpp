// The block codec and playback exports of libsf6.so, not offered by this build yet: the block
// functions answer SF6_UNSUPPORTED, PlaySF6File plays nothing and ReadCurrentSoundFrame has no
// samples to show.
#include "sf6.h"

extern "C" {

int32_t CodStart(SF6CoderOutputProc, void*, SF6CoderSettings*, int32_t, SF6ChannelConfig*) { return SF6_UNSUPPORTED; }

int32_t DecStart(SF6DecoderOutputProc, void*, SF6CoderSettings*, int32_t, SF6ChannelConfig*) { return SF6_UNSUPPORTED; }

int32_t CodecDone(int32_t) { return SF6_UNSUPPORTED; }

int32_t CodeMixedBlock(void) { return SF6_UNSUPPORTED; }

int32_t CodeChannelBlock(int32_t, const int16_t*, int32_t, int32_t) { return SF6_UNSUPPORTED; }

int32_t Decode(int32_t, const uint32_t*, int32_t) { return SF6_UNSUPPORTED; }

void PlaySF6File(SF6CoderSettings*, const char*, SF6PlayProgressProc, void*) {}

int16_t* ReadCurrentSoundFrame(int32_t* count) {
  if (count != nullptr) *count = 0;
  return nullptr;
}

}  // extern "C"
