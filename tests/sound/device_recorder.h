#pragma once
// Recorder, RecordingDevice: a null sound device that keeps every buffer the player writes
// to it, so that a test checks what was played by what the device was given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/audioout_null.h"
#include "sound/playback/sample_player.h"

namespace soundtest {

// What the null device was given, buffer by buffer (all channels, interleaved).
class Recorder {
 public:
  void Add(const std::int16_t* samples, std::size_t count) {
    std::lock_guard lock(mutex_);
    buffers_.emplace_back(samples, samples + count);
  }
  std::size_t Count() const {
    std::lock_guard lock(mutex_);
    return buffers_.size();
  }
  std::vector<std::vector<std::int16_t>> Buffers() const {
    std::lock_guard lock(mutex_);
    return buffers_;
  }
  std::vector<std::int16_t> Joined() const {
    std::vector<std::int16_t> all;
    for (const auto& buffer : Buffers()) all.insert(all.end(), buffer.begin(), buffer.end());
    return all;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<std::int16_t>> buffers_;
};

// Opens null devices that hand what they are given to `recorder`; their time is `clock`'s, or
// the real rate's when it is nullptr.
inline TOpenAudioOut RecordingDevice(std::shared_ptr<Recorder> recorder, platform::ManualAudioClock* clock) {
  return [recorder = std::move(recorder), clock](const platform::AudioFormat& format) {
    const auto channels = static_cast<std::size_t>(format.channels);
    return std::make_unique<platform::NullAudioOut>(
        format,
        platform::NullAudioOptions{clock, [recorder, channels](const std::int16_t* samples, std::int32_t frames) {
                                     recorder->Add(samples, channels * static_cast<std::size_t>(frames));
                                   }});
  };
}

}  // namespace soundtest
