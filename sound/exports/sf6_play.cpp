// The playback exports of libsf6.so: PlaySF6File plays a file and returns when playback has
// ended; ReadCurrentSoundFrame shows another thread the samples sounding meanwhile. Neither has
// a result code for failures: PlaySF6File reports them in one line on standard error and
// returns. Nothing thrown inside gets past them, and nothing here ends the host process.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "sf6.h"
#include "sf6records.h"
#include "sound/files/progress.h"
#include "sound/playback/sf6_player.h"

namespace {

void ReportPlayError(const std::string& text) {
  // One write, so that the line stays whole beside other threads' output.
  std::cerr << ("Sound playback error: " + text + "\n") << std::flush;
}

}  // namespace

extern "C" {

void PlaySF6File(SF6CoderSettings* settings, const char* sf6_file, SF6PlayProgressProc code, void* data) {
  try {
    if (settings == nullptr || sf6_file == nullptr) {
      ReportPlayError(settings == nullptr ? "PlaySF6File was given no settings record"
                                          : "PlaySF6File was given no file name");
      return;
    }
    TCoderSettings playing;
    std::memcpy(&playing, settings, sizeof playing);
    try {
      TProgressForward<TPlayInfo, SF6PlayInfo> forward{code, data};
      PlaySF6File(playing, sf6_file, forward.Callback());
    } catch (const std::exception& error) {
      ReportPlayError(error.what());
    } catch (...) {
      ReportPlayError(std::string("Cannot play ") + sf6_file);
    }
    // The caller's record gets the header's values, as far as they were read.
    std::memcpy(settings, &playing, sizeof playing);
  } catch (...) {
    // Only the report itself can fail here; the caller hears nothing more.
  }
}

int16_t* ReadCurrentSoundFrame(int32_t* count) {
  if (count == nullptr) return nullptr;
  try {
    std::int32_t samples = 0;
    std::int16_t* frame = ReadCurrentSoundFrame(samples);
    *count = samples;
    return frame;
  } catch (...) {
    *count = 0;
    return nullptr;
  }
}

}  // extern "C"
