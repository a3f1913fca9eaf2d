// AudioOut: the sample formats every sound device takes.
#include "platform/audio/audioout.h"

#include <cerrno>

namespace platform {

// Checks sample size, then channel count, then rate, so a format wrong in several ways reports
// only the first fault found; each refusal is an AudioOutError with -EINVAL whose text carries the
// value refused.
void AudioOut::CheckFormat(const AudioFormat& format) {
  if (format.bytes_per_sample != 2) {
    throw AudioOutError(-EINVAL, "Unsupported sample size for sound output: " +
                                     std::to_string(format.bytes_per_sample) + " bytes (only 16-bit samples play)");
  }
  if (format.channels < 1) {
    throw AudioOutError(-EINVAL, "Unsupported channel count for sound output: " + std::to_string(format.channels));
  }
  if (format.rate < 1) {
    throw AudioOutError(-EINVAL, "Unsupported sample rate for sound output: " + std::to_string(format.rate));
  }
}

}  // namespace platform
