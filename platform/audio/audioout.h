#pragma once
// AudioOut, AudioFormat, AudioOutError, OpenSoundDevice: audio output for the engine's player,
// a device that takes whole buffers of interleaved 16-bit frames, plays them in the order
// written, and reports each finished buffer as an event that the playing thread waits for. The
// sound card is reached through ALSA; the null device (audioout_null.h) stands in when no card
// opens and in tests.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files/exception.h"

namespace platform {

struct AudioFormat {
  std::int32_t rate = 0;      // frames per second
  std::int32_t channels = 0;  // samples per frame, interleaved with channel 0 first
  std::int32_t bytes_per_sample = 2;
};

// A device call that failed. The text says which step failed and why, and is what the
// player shows; the code is the sound system's own (a negative errno value for ALSA).
class AudioOutError : public Exception {
 public:
  AudioOutError(int code, const std::string& text) : Exception(text), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// Write, WaitBufferDone and Close belong to one thread, the one that plays; Position and
// TickCount may be asked from any thread meanwhile.
class AudioOut {
 public:
  explicit AudioOut(const AudioFormat& format) : format_(format) {}
  virtual ~AudioOut() = default;
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  const AudioFormat& Format() const { return format_; }

  // Queues a buffer of `frames` interleaved frames behind those already written. The device
  // reads the samples while the buffer plays, so they must stay untouched until the buffer's
  // done event has been taken (or the device is closed).
  virtual void Write(const std::int16_t* samples, std::int32_t frames) = 0;
  // Takes one buffer-done event, waiting for it at most `timeout` on the device's clock.
  // Each written buffer gives exactly one event, in the order written. False on time-out.
  virtual bool WaitBufferDone(std::chrono::milliseconds timeout) = 0;
  // Frames played since the device opened. Time the device spent starved is not counted,
  // so every finished buffer adds exactly its own length.
  virtual std::int64_t Position() = 0;
  // Milliseconds on the clock that paces the device (the tick count for real devices).
  virtual std::uint32_t TickCount() = 0;
  // Stops at once, dropping what is still queued; the device then holds no buffer. The
  // destructor closes too.
  virtual void Close() = 0;

 protected:
  // Refuses what the devices cannot play: 16-bit samples only, at least one channel, a rate.
  static void CheckFormat(const AudioFormat& format);

 private:
  AudioFormat format_;
};

// Opens the named ALSA device ("default" reaches plain ALSA as well as PulseAudio and
// PipeWire). Throws AudioOutError when the device cannot be opened in this format.
std::unique_ptr<AudioOut> OpenSoundDevice(const AudioFormat& format, const std::string& device_name = "default");

// Keeps the sound system's own diagnostics off standard error, for the whole process: the
// failures that matter reach the user through our own one-line texts. The handler is the
// process's, so a program sets it at start-up; a library leaves its host's handler alone.
void QuietSoundSystem();

}  // namespace platform
