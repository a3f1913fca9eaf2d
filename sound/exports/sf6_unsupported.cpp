// The playback exports of libsf6.so, not offered by this build yet: PlaySF6File plays nothing
// and ReadCurrentSoundFrame has no samples to show.
#include "sf6.h"

extern "C" {

void PlaySF6File(SF6CoderSettings*, const char*, SF6PlayProgressProc, void*) {}

int16_t* ReadCurrentSoundFrame(int32_t* count) {
  if (count != nullptr) *count = 0;
  return nullptr;
}

}  // extern "C"
