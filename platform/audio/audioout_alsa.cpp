// AlsaAudioOut, OpenSoundDevice, QuietSoundSystem: the sound card through ALSA. The player's
// buffers are handed to the card by a writer thread in small pieces, so that a buffer counts as
// done only once the card has played it (not merely copied it), and the handle is touched by
// that one thread only.
#include <cerrno>

#include "platform/audio/audioout.h"

#if __has_include(<alsa/asoundlib.h>)
#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {
namespace {

// ALSA prints its own diagnostics on standard error; the texts of our errors say it better
// and in one line.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

std::string AlsaText(int code) { return snd_strerror(code); }

struct PcmCloser {
  void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

// How much sound the card holds ahead; short, so that a stop is heard at once.
constexpr unsigned kLatencyMicroseconds = 200'000;
constexpr int kPollMilliseconds = 10;

class AlsaAudioOut final : public AudioOut {
 public:
  AlsaAudioOut(const AudioFormat& format, const std::string& device_name);
  ~AlsaAudioOut() override { Close(); }

  void Write(const std::int16_t* samples, std::int32_t frames) override;
  bool WaitBufferDone(std::chrono::milliseconds timeout) override;
  std::int64_t Position() override;
  std::uint32_t TickCount() override;
  void Close() override;

 private:
  struct Pending {
    const std::int16_t* samples;
    std::int32_t frames;
    std::int32_t sent;  // frames handed to the card so far
    std::int64_t end;   // frames sent in all when this buffer has been sent whole
  };

  void Run();
  // Frames the card has played out of `sent`; the rest still waits in its ring.
  std::int64_t PlayedOf(std::int64_t sent);
  void Fail(int code, const std::string& step);
  void Complete();  // under mutex_

  std::string device_name_;
  PcmHandle pcm_;
  snd_pcm_uframes_t piece_ = 256;
  std::chrono::steady_clock::time_point opened_ = std::chrono::steady_clock::now();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Pending> pending_;  // in the order written; references stay valid on push_back
  std::int64_t frames_written_ = 0;
  std::int64_t frames_sent_ = 0;
  std::int64_t frames_played_ = 0;
  std::int32_t done_events_ = 0;
  bool closing_ = false;
  std::optional<AudioOutError> failure_;
  std::thread writer_;
};

AlsaAudioOut::AlsaAudioOut(const AudioFormat& format, const std::string& device_name)
    : AudioOut(format), device_name_(device_name) {
  CheckFormat(format);

  snd_pcm_t* raw = nullptr;
  // Non-blocking: a busy device fails the open at once, and the writer never sleeps inside
  // ALSA where a close could not reach it.
  int result = snd_pcm_open(&raw, device_name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (result < 0) {
    throw AudioOutError(result, "Cannot open the sound device \"" + device_name + "\": " + AlsaText(result));
  }
  pcm_.reset(raw);
  result = snd_pcm_set_params(pcm_.get(), SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                              static_cast<unsigned>(format.channels), static_cast<unsigned>(format.rate), 1,
                              kLatencyMicroseconds);
  if (result < 0) {
    throw AudioOutError(result, "The sound device \"" + device_name + "\" cannot play " + std::to_string(format.rate) +
                                    " Hz, " + std::to_string(format.channels) +
                                    " channels, 16-bit: " + AlsaText(result));
  }
  snd_pcm_uframes_t buffer_size = 0;
  snd_pcm_uframes_t period_size = 0;
  if (snd_pcm_get_params(pcm_.get(), &buffer_size, &period_size) == 0 && period_size > 0) piece_ = period_size;
  writer_ = std::thread([this] {
    try {
      Run();
    } catch (...) {
      // Nothing in the loop should throw; if it does, the device fails instead of the process.
      std::lock_guard lock(mutex_);
      if (!failure_) failure_.emplace(-EIO, "The sound device's writer failed");
      changed_.notify_all();
    }
  });
}

void AlsaAudioOut::Write(const std::int16_t* samples, std::int32_t frames) {
  if (samples == nullptr || frames < 1) throw AudioOutError(-EINVAL, "Empty buffer written to the sound device");
  {
    std::lock_guard lock(mutex_);
    if (failure_) throw *failure_;
    if (closing_) throw AudioOutError(-EBADF, "The sound device is closed");
    frames_written_ += frames;
    pending_.push_back({samples, frames, 0, frames_written_});
  }
  changed_.notify_all();
}

bool AlsaAudioOut::WaitBufferDone(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return done_events_ > 0 || failure_ || closing_; });
  if (done_events_ > 0) {
    --done_events_;
    return true;
  }
  if (failure_) throw *failure_;
  return false;
}

std::int64_t AlsaAudioOut::Position() {
  std::lock_guard lock(mutex_);
  return frames_played_;
}

std::uint32_t AlsaAudioOut::TickCount() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened_).count());
}

void AlsaAudioOut::Close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (writer_.joinable()) writer_.join();
  if (pcm_) {
    snd_pcm_drop(pcm_.get());
    pcm_.reset();
  }
  std::lock_guard lock(mutex_);
  pending_.clear();
  done_events_ = 0;
}

std::int64_t AlsaAudioOut::PlayedOf(std::int64_t sent) {
  snd_pcm_sframes_t delay = 0;
  // An underrun (or a stream not yet started with nothing in it) reports an error here: the
  // card then holds nothing, so everything sent has been played.
  if (snd_pcm_delay(pcm_.get(), &delay) < 0) delay = 0;
  delay = std::clamp<snd_pcm_sframes_t>(delay, 0, static_cast<snd_pcm_sframes_t>(sent));
  return sent - delay;
}

void AlsaAudioOut::Fail(int code, const std::string& step) {
  {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_.emplace(code, step + " on the sound device \"" + device_name_ + "\": " + AlsaText(code));
  }
  changed_.notify_all();
}

void AlsaAudioOut::Complete() {
  while (!pending_.empty() && pending_.front().end <= frames_played_) {
    pending_.pop_front();
    ++done_events_;
  }
}

void AlsaAudioOut::Run() {
  const std::int32_t channels = Format().channels;
  std::unique_lock lock(mutex_);
  while (!closing_ && !failure_) {
    auto unsent = std::find_if(pending_.begin(), pending_.end(), [](const Pending& p) { return p.sent < p.frames; });
    if (unsent != pending_.end()) {
      Pending& piece = *unsent;
      const std::int16_t* from = piece.samples + static_cast<std::ptrdiff_t>(piece.sent) * channels;
      const auto count = std::min<snd_pcm_uframes_t>(static_cast<snd_pcm_uframes_t>(piece.frames - piece.sent), piece_);
      const std::int64_t sent_before = frames_sent_;
      lock.unlock();
      snd_pcm_sframes_t sent = snd_pcm_writei(pcm_.get(), from, count);
      if (sent == -EAGAIN) {
        snd_pcm_wait(pcm_.get(), kPollMilliseconds);  // the ring is full: wait for room
        sent = 0;
      } else if (sent < 0) {
        const int recovered = snd_pcm_recover(pcm_.get(), static_cast<int>(sent), 1);
        if (recovered < 0) {
          Fail(recovered, "Cannot write sound");
          lock.lock();
          break;
        }
        sent = 0;
      }
      const std::int64_t played = PlayedOf(sent_before + sent);
      lock.lock();
      piece.sent += static_cast<std::int32_t>(sent);
      frames_sent_ += sent;
      frames_played_ = std::max(frames_played_, played);
    } else if (!pending_.empty()) {
      // Everything is with the card; watch it play out. A stream shorter than the card's
      // start threshold has to be started by hand.
      const std::int64_t sent = frames_sent_;
      lock.unlock();
      if (snd_pcm_state(pcm_.get()) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_.get());
      const std::int64_t played = PlayedOf(sent);
      lock.lock();
      frames_played_ = std::max(frames_played_, played);
      Complete();
      changed_.notify_all();
      if (!pending_.empty()) changed_.wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
      continue;
    } else {
      changed_.wait(lock, [&] { return closing_ || !pending_.empty(); });
      continue;
    }
    Complete();
    changed_.notify_all();
  }
  changed_.notify_all();
}

}  // namespace

std::unique_ptr<AudioOut> OpenSoundDevice(const AudioFormat& format, const std::string& device_name) {
  return std::make_unique<AlsaAudioOut>(format, device_name);
}

void QuietSoundSystem() { snd_lib_error_set_handler(QuietAlsa); }

}  // namespace platform

#else

namespace platform {

std::unique_ptr<AudioOut> OpenSoundDevice(const AudioFormat&, const std::string& device_name) {
  throw AudioOutError(-ENODEV, "Cannot open the sound device \"" + device_name + "\": built without ALSA");
}

void QuietSoundSystem() {}

}  // namespace platform

#endif
