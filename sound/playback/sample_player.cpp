// TSndBuffer, ThreadPlay, TSamplePlayer: the channel queues, the playing thread and the player over
// the sound device.
#include "sound/playback/sample_player.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <limits>

#include "platform/audio/audioout_null.h"
#include "platform/files/exception.h"

namespace {

std::mutex& OpenerMutex() {
  static std::mutex mutex;
  return mutex;
}

TOpenAudioOut& InstalledOpener() {
  static TOpenAudioOut opener;
  return opener;
}

std::function<void()>& InstalledQueueWaitHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

std::unique_ptr<platform::AudioOut> OpenPlaybackDevice(const platform::AudioFormat& format, const TOpenAudioOut& open) {
  try {
    auto device = open ? open(format) : platform::OpenSoundDevice(format);
    if (device) return device;
    throw platform::AudioOutError(-ENODEV, "No sound device to play on");
  } catch (const platform::AudioOutError& error) {
    ShowWaveError(error);
  }
  return std::make_unique<platform::NullAudioOut>(format);
}

void SetAudioOutOpener(TOpenAudioOut open) {
  std::lock_guard lock(OpenerMutex());
  InstalledOpener() = std::move(open);
}

TOpenAudioOut AudioOutOpener() {
  std::lock_guard lock(OpenerMutex());
  if (InstalledOpener()) return InstalledOpener();
  return [](const platform::AudioFormat& format) { return OpenPlaybackDevice(format); };
}

void SetPlayQueueWaitHook(std::function<void()> hook) {
  std::lock_guard lock(OpenerMutex());
  InstalledQueueWaitHook() = std::move(hook);
}

void ShowWaveError(const platform::AudioOutError& error) {
  // One write, so that lines of two failing players do not interleave.
  std::cerr << (std::string("Sound output error: ") + error.what() + "\n") << std::flush;
}

// ---------------------------------------------------------------------------------------------

TSndBuffer::TSndBuffer(std::int32_t channels, TPlayInfo* info)
    : channels_(std::max(channels, 0)), info_(info), channel_(static_cast<std::size_t>(channels_)) {
  std::lock_guard lock(OpenerMutex());
  on_wait_ = InstalledQueueWaitHook();
}

bool TSndBuffer::Stopped() const { return info_ != nullptr && PlayState(*info_) == PlayStateStop; }

std::int64_t TSndBuffer::Shortest() const {
  std::int64_t smallest = channel_.empty() ? 0 : std::numeric_limits<std::int64_t>::max();
  for (const Channel& channel : channel_) smallest = std::min(smallest, channel.queued);
  return smallest;
}

void TSndBuffer::Put(std::int32_t channel, const std::int16_t* samples, std::int32_t count) {
  if (channel < 0 || channel >= channels_) {
    throw Exception("Sample queue: channel " + std::to_string(channel) + " outside 0.." +
                    std::to_string(channels_ - 1));
  }
  if (count < 0 || (count > 0 && samples == nullptr)) {
    throw Exception("Sample queue: " + std::to_string(count) + " samples given");
  }
  std::unique_lock lock(mutex_);
  // A full queue with a channel that has nothing cannot be played down: only the producer
  // can fill that channel, so it goes on, bounded by the lead check below.
  const auto may_put = [&] { return closed_ || Stopped() || total_ <= kPlayQueueLimit || Shortest() == 0; };
  if (!may_put() && on_wait_) {
    lock.unlock();
    on_wait_();
    lock.lock();
  }
  while (!may_put()) changed_.wait_for(lock, kStateCheckPeriod);
  if (count == 0 || closed_ || Stopped()) return;
  Channel& queue = channel_[static_cast<std::size_t>(channel)];
  std::int64_t behind = std::numeric_limits<std::int64_t>::max();
  for (std::int32_t c = 0; c < channels_; ++c) {
    if (c != channel) behind = std::min(behind, channel_[static_cast<std::size_t>(c)].queued);
  }
  if (channels_ > 1 && queue.queued + count - behind > kMaxHeldChannelLead) {
    throw ESampleQueueError("Sample queue: channel " + std::to_string(channel) + " runs more than " +
                            std::to_string(kMaxHeldChannelLead) + " samples ahead of another");
  }
  queue.blocks.emplace_back(samples, samples + count);
  queue.queued += count;
  total_ += count;
  lock.unlock();
  changed_.notify_all();
}

std::int64_t TSndBuffer::Queued() const {
  std::lock_guard lock(mutex_);
  return Shortest();
}

std::int64_t TSndBuffer::Total() const {
  std::lock_guard lock(mutex_);
  return total_;
}

bool TSndBuffer::Get(std::int16_t* buffer) {
  {
    std::lock_guard lock(mutex_);
    std::fill_n(buffer, static_cast<std::size_t>(channels_) * kPlayBufferFrames, std::int16_t{0});
    const std::int64_t frames = std::min<std::int64_t>(Shortest(), kPlayBufferFrames);
    if (frames < 1 || channels_ == 0) return false;
    for (std::int32_t c = 0; c < channels_; ++c) {
      Channel& channel = channel_[static_cast<std::size_t>(c)];
      std::int64_t k = 0;
      std::size_t offset = static_cast<std::size_t>(channel.offset);
      for (auto block = channel.blocks.begin(); k < frames; ++block, offset = 0) {
        const std::size_t take = std::min<std::size_t>(block->size() - offset, static_cast<std::size_t>(frames - k));
        for (std::size_t s = 0; s < take; ++s, ++k) buffer[k * channels_ + c] = (*block)[offset + s];
      }
      Take(channel, frames);
    }
  }
  changed_.notify_all();
  return true;
}

void TSndBuffer::Take(Channel& channel, std::int64_t count) {
  std::int64_t rest = count;
  while (rest > 0) {
    const std::int64_t available = static_cast<std::int64_t>(channel.blocks.front().size()) - channel.offset;
    if (rest < available) {
      channel.offset += static_cast<std::int32_t>(rest);
      break;
    }
    channel.blocks.pop_front();
    channel.offset = 0;
    rest -= available;
  }
  channel.queued -= count;
  total_ -= count;
}

void TSndBuffer::WaitForFrames(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const std::uint64_t seen = wakes_;
  changed_.wait_for(lock, timeout, [&] { return closed_ || wakes_ != seen || Shortest() > 0; });
}

void TSndBuffer::WaitForWake(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const std::uint64_t seen = wakes_;
  changed_.wait_for(lock, timeout, [&] { return closed_ || wakes_ != seen; });
}

bool TSndBuffer::WaitUntilPlayedOut(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const std::uint64_t seen = wakes_;
  changed_.wait_for(lock, timeout, [&] { return closed_ || wakes_ != seen || Shortest() == 0; });
  return Shortest() == 0;
}

void TSndBuffer::Wake() {
  {
    std::lock_guard lock(mutex_);
    ++wakes_;
  }
  changed_.notify_all();
}

void TSndBuffer::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

// ---------------------------------------------------------------------------------------------

ThreadPlay::ThreadPlay(std::int32_t rate, std::int32_t channels, std::int32_t bytes_per_sample, TSndBuffer& queue,
                       TPlayInfo* info, TProgressCallback<TPlayInfo> progress, TOpenAudioOut open_device)
    : rate_(rate),
      channels_(channels),
      bytes_per_sample_(bytes_per_sample),
      queue_(queue),
      info_(info),
      progress_(progress),
      open_device_(std::move(open_device)) {
  const auto buffer_size = static_cast<std::size_t>(std::max(channels, 0)) * kPlayBufferFrames;
  for (auto& buffer : buffers_) buffer.assign(buffer_size, 0);
  info_->Rate = rate;
  info_->Channels = channels;
  SetPlayState(*info_, PlayStateBuffering);
  thread_ = std::thread([this] { Execute(); });
}

ThreadPlay::~ThreadPlay() {
  Finish(true);
  try {
    Join();
  } catch (...) {
    // Joining fails only for a thread that is not there to wait for.
  }
}

void ThreadPlay::Finish(bool drop_rest) {
  if (drop_rest) drop_rest_.store(true);
  finishing_.store(true);
  queue_.Wake();
}

void ThreadPlay::Join() {
  if (thread_.joinable()) thread_.join();
}

void ThreadPlay::Execute() noexcept {
  std::unique_ptr<platform::AudioOut> device;
  try {
    const platform::AudioFormat format{rate_, channels_, bytes_per_sample_};
    device = open_device_ ? open_device_(format) : OpenPlaybackDevice(format);
    if (!device) throw platform::AudioOutError(-ENODEV, "No sound device to play on");
    {
      std::lock_guard lock(position_mutex_);
      device_ = device.get();
    }
    PlayOn(*device);
  } catch (const platform::AudioOutError& error) {
    ShowWaveError(error);
  } catch (const std::exception& error) {
    ShowWaveError(platform::AudioOutError(-EIO, std::string("Playback failed: ") + error.what()));
  } catch (...) {
    ShowWaveError(platform::AudioOutError(-EIO, "Playback failed"));
  }
  {
    std::lock_guard lock(position_mutex_);
    device_ = nullptr;
    sounding_.clear();
  }
  device.reset();
  // Whatever ended the thread, a producer must not wait for it any more.
  queue_.Close();
  ended_.store(true);
}

void ThreadPlay::PlayOn(platform::AudioOut& device) {
  const std::int64_t samples_per_buffer = static_cast<std::int64_t>(channels_) * kPlayBufferFrames;
  std::int64_t frames_written = 0;
  std::int32_t last_written = 0;  // so that buffer 1 goes first
  std::uint32_t last_event = device.TickCount();
  for (;;) {
    const std::uint8_t state = PlayState(*info_);
    const bool drop = drop_rest_.load() || state == PlayStateStop;
    // Ends only when the owner has no more samples to give, so that a producer that stalls
    // for a while finds the thread still there when it goes on. A stop ends it at once: the
    // device is closed on the way out, which silences the buffers still sounding too.
    if (finishing_.load() && (drop || (sounding_.empty() && queue_.Queued() == 0))) return;

    const bool holding = !drop && (state == PlayStateBuffering || state == PlayStatePaused);
    if (!holding && sounding_.size() < buffers_.size()) {
      const std::int32_t target = 1 - last_written;  // buffers finish in order, so this one is free
      if (queue_.Get(buffers_[static_cast<std::size_t>(target)].data())) {
        // Samples taken in any state but playing are dropped unplayed.
        if (state == PlayStatePlaying && !drop) {
          if (sounding_.empty()) last_event = device.TickCount();
          {
            std::lock_guard lock(position_mutex_);
            sounding_.push_back({target, frames_written});
          }
          device.Write(buffers_[static_cast<std::size_t>(target)].data(), kPlayBufferFrames);
          frames_written += kPlayBufferFrames;
          last_written = target;
        }
        continue;
      }
    }
    if (sounding_.empty()) {
      // Nothing sounds: samples, a change of plans or (looked at now and then, since it comes
      // without a call) the state byte move things on.
      if (holding) {
        queue_.WaitForWake(kStateCheckPeriod);
      } else {
        queue_.WaitForFrames(kStateCheckPeriod);
      }
      continue;
    }
    if (device.WaitBufferDone(kStateCheckPeriod)) {
      {
        std::lock_guard lock(position_mutex_);
        sounding_.pop_front();
      }
      samples_played_.fetch_add(samples_per_buffer);
      last_event = device.TickCount();
      continue;
    }
    const std::int64_t playing_ms =
        static_cast<std::int64_t>(sounding_.size()) * kPlayBufferFrames * 1000 / std::max(rate_, 1);
    if (static_cast<std::int64_t>(static_cast<std::uint32_t>(device.TickCount() - last_event)) >
        kBufferEventTimeoutMs + playing_ms) {
      throw platform::AudioOutError(-ETIMEDOUT, "The sound device stopped finishing buffers");
    }
  }
}

const std::int16_t* ThreadPlay::Locate(std::int32_t& count) {
  count = 0;
  if (device_ == nullptr) return nullptr;
  const std::int64_t position = device_->Position();
  // The device may have finished a buffer that the thread has not yet taken back: the one
  // sounding is the first whose frames the position has not passed.
  for (const Sounding& buffer : sounding_) {
    const std::int64_t offset = std::max<std::int64_t>(position - buffer.start_frame, 0);
    if (offset >= kPlayBufferFrames) continue;
    // Stereo and wider: the place of the frame now sounding, and every value of the frames
    // from there to the end of the buffer.
    count = static_cast<std::int32_t>((kPlayBufferFrames - offset) * channels_);
    return buffers_[static_cast<std::size_t>(buffer.buffer)].data() + offset * channels_;
  }
  return nullptr;
}

std::int32_t ThreadPlay::CopyPosition(std::vector<std::int16_t>& samples) {
  // The playing thread refills only buffers that are done, and a buffer stops being the one
  // sounding only under this lock, so the copy cannot meet a refill.
  std::lock_guard lock(position_mutex_);
  std::int32_t count = 0;
  const std::int16_t* from = Locate(count);
  samples.assign(from, from + count);
  return count;
}

// ---------------------------------------------------------------------------------------------

TSamplePlayer::TSamplePlayer(std::int32_t rate, std::int32_t channels, std::int32_t bytes_per_sample, TPlayInfo* info,
                             TProgressCallback<TPlayInfo> progress, TOpenAudioOut open_device)
    : rate_(rate), info_(info), progress_(progress), played_before_(info->SamplesPlayed) {
  queue_ = std::make_unique<TSndBuffer>(channels, info);
  thread_ = std::make_unique<ThreadPlay>(rate, channels, bytes_per_sample, *queue_, info, progress,
                                         open_device ? std::move(open_device) : AudioOutOpener());
}

TSamplePlayer::~TSamplePlayer() {
  try {
    Finish();
  } catch (...) {
    // A progress callback that fails from a destructor: the thread still ends, dropping the
    // rest, when it is freed below.
  }
  thread_.reset();
  queue_.reset();
}

void TSamplePlayer::Finish() {
  if (finished_) return;
  finished_ = true;
  // A sound shorter than the start threshold starts here.
  if (queue_->Queued() > 0 && ChangePlayState(*info_, PlayStateBuffering, PlayStatePlaying)) queue_->Wake();
  // The wait ends also when the thread has ended (its device failed or hung; it closes the
  // queue then): nothing would play the queue down any more.
  bool played_out = false;
  bool stopped = false;
  do {
    played_out = queue_->WaitUntilPlayedOut(kStateCheckPeriod);
    PublishPlayed();
    // Read before the report, so that the caller is always told of the stop that ends the wait:
    // a stop written after this read is seen by the next round's report.
    stopped = PlayState(*info_) == PlayStateStop;
    progress_(info_);
    // The callback may have written the state byte.
    queue_->Wake();
  } while (!played_out && !stopped && !thread_->Ended());
  thread_->Finish(PlayState(*info_) == PlayStateStop);
  thread_->Join();
  PublishPlayed();
}

std::int32_t TSamplePlayer::PutSamples(std::int32_t channel, const std::int16_t* samples, std::int32_t count) {
  queue_->Put(channel, samples, count);
  if (queue_->Queued() > kPlayStartSeconds * rate_ && ChangePlayState(*info_, PlayStateBuffering, PlayStatePlaying)) {
    queue_->Wake();
  }
  PublishPlayed();
  return count;
}

void TSamplePlayer::PutSample(std::int32_t channel, std::int16_t value) {
  (void)channel;
  (void)value;
}

std::int32_t TSamplePlayer::CopyPosition(std::vector<std::int16_t>& samples) {
  samples.clear();
  if (PlayState(*info_) != PlayStatePlaying) return 0;
  return thread_->CopyPosition(samples);
}

void TSamplePlayer::PublishPlayed() { info_->SamplesPlayed = played_before_ + thread_->SamplesPlayed(); }
