#pragma once
// TSamplePlayer, TSndBuffer, ThreadPlay, ESampleQueueError, TOpenAudioOut: the engine's player.
// A producer hands blocks of samples per channel to TSamplePlayer; they wait in TSndBuffer, one
// queue per channel under one lock; the playing thread ThreadPlay takes kPlayBufferFrames
// frames at a time, interleaves them into one of two play buffers and hands that to the sound
// device. The state byte of TPlayInfo starts, pauses and stops it.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audioout.h"
#include "sound/codec/sample_receiver.h"
#include "sound/files/progress.h"

// Frames per channel in each play buffer.
inline constexpr std::int32_t kPlayBufferFrames = 16384;
// Producers wait while more than this many samples, all channels together, are queued: this
// bounds the memory a playback takes however long or however shaped its sound is.
inline constexpr std::int64_t kPlayQueueLimit = 1'760'000;
// Playback starts once more than this many seconds of sound are queued.
inline constexpr std::int64_t kPlayStartSeconds = 3;
// A device that lets this long pass beyond the playing time of the buffers it holds without
// finishing one of them counts as hung.
inline constexpr std::int64_t kBufferEventTimeoutMs = 3000;
// The caller writes the state byte without a call that could wake a waiting thread, so every
// wait of the player looks at the byte again at least this often. It is also the period of the
// progress calls while the owner waits for the queue to play out.
inline constexpr std::chrono::milliseconds kStateCheckPeriod{20};

// Opens the device a player plays on.
using TOpenAudioOut = std::function<std::unique_ptr<platform::AudioOut>(const platform::AudioFormat&)>;

// The sound card (`open`, or ALSA "default" when empty); when it does not open, the reason goes
// to standard error and the null device at the real rate takes its place, so that playback
// still runs its course.
std::unique_ptr<platform::AudioOut> OpenPlaybackDevice(const platform::AudioFormat& format,
                                                       const TOpenAudioOut& open = {});
// The opener of players created without one (OpenPlaybackDevice while none is set). Tests route
// the players behind the exported functions to a null device with it.
void SetAudioOutOpener(TOpenAudioOut open);
TOpenAudioOut AudioOutOpener();

// Called on a producer's thread whenever it is about to wait on a full play queue, for queues
// made after it is set. Tests learn with it that decoding is being held.
void SetPlayQueueWaitHook(std::function<void()> hook);

// Reports a failing sound device: one line on standard error. The library never ends its host
// process over a sound device; the playback concerned ends and its caller returns.
void ShowWaveError(const platform::AudioOutError& error);

// A sample queue that a channel falls too far behind in: frames are made of every channel's
// samples, so the samples of the channels ahead would wait without end.
class ESampleQueueError : public Exception {
 public:
  using Exception::Exception;
};

class TSndBuffer {
 public:
  TSndBuffer(std::int32_t channels, TPlayInfo* info);
  TSndBuffer(const TSndBuffer&) = delete;
  TSndBuffer& operator=(const TSndBuffer&) = delete;

  // Queues a copy of the samples. Waits first while more than kPlayQueueLimit samples are
  // queued and every channel has some (so that the taker can go on), until a take, a stop or a
  // close; after a stop or a close the samples are dropped. A channel that would run more than
  // kMaxChannelLead samples ahead of the one furthest behind raises ESampleQueueError.
  void Put(std::int32_t channel, const std::int16_t* samples, std::int32_t count);
  // Fills `buffer` (Channels() x kPlayBufferFrames values, zeroed first) with up to
  // kPlayBufferFrames frames, channel 0 first in each frame, and takes them out of the
  // queue. False when some channel has nothing queued.
  bool Get(std::int16_t* buffer);
  // Whole frames queued: the samples of the channel furthest behind.
  std::int64_t Queued() const;
  // Samples queued in all channels together.
  std::int64_t Total() const;
  // Waits until a whole frame is queued, the queue is closed, Wake is called or `timeout` has
  // passed.
  void WaitForFrames(std::chrono::milliseconds timeout);
  // Waits until Wake is called, the queue is closed or `timeout` has passed.
  void WaitForWake(std::chrono::milliseconds timeout);
  // Waits until no whole frame is queued, the queue is closed, Wake is called or `timeout` has
  // passed; true when no whole frame is queued.
  bool WaitUntilPlayedOut(std::chrono::milliseconds timeout);
  // Something a waiter looks at has changed (the state byte, the owner's plans): every waiter
  // looks again.
  void Wake();
  // Nobody will take samples any more: waiting producers go on and later samples are dropped.
  void Close();
  std::int32_t Channels() const { return channels_; }

 private:
  struct Channel {
    std::deque<std::vector<std::int16_t>> blocks;
    std::int32_t offset = 0;  // samples of the first block already taken
    std::int64_t queued = 0;
  };
  void Take(Channel& channel, std::int64_t count);  // under mutex_
  std::int64_t Shortest() const;                    // under mutex_
  bool Stopped() const;

  std::int32_t channels_;
  TPlayInfo* info_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t wakes_ = 0;  // counts Wake calls, so that a waiter sees one it slept through
  std::int64_t total_ = 0;
  bool closed_ = false;
  std::vector<Channel> channel_;
  std::function<void()> on_wait_;
};

class ThreadPlay {
 public:
  // Starts playing at once; sets the info's rate and channels and the state to buffering.
  ThreadPlay(std::int32_t rate, std::int32_t channels, std::int32_t bytes_per_sample, TSndBuffer& queue,
             TPlayInfo* info, TProgressCallback<TPlayInfo> progress, TOpenAudioOut open_device);
  // Ends the thread, dropping what is still queued, and waits for it.
  ~ThreadPlay();
  ThreadPlay(const ThreadPlay&) = delete;
  ThreadPlay& operator=(const ThreadPlay&) = delete;

  // No more samples will come. The thread ends once nothing is sounding and the queue is
  // played out, or at once, dropping the queue and silencing what sounds, when `drop_rest` is
  // set or a stop is requested.
  void Finish(bool drop_rest);
  void Join();
  bool Ended() const { return ended_.load(); }
  // Samples of all channels in the buffers the device has finished.
  std::int64_t SamplesPlayed() const { return samples_played_.load(); }
  // A copy of the samples now sounding: the Int16 values from the frame now sounding to the
  // end of its play buffer, all channels interleaved, taken while the buffer still holds
  // them; returns their count, 0 when nothing sounds.
  std::int32_t CopyPosition(std::vector<std::int16_t>& samples);

 private:
  struct Sounding {
    std::int32_t buffer;       // index into buffers_
    std::int64_t start_frame;  // device position at which it starts
  };
  void Execute() noexcept;
  void PlayOn(platform::AudioOut& device);
  const std::int16_t* Locate(std::int32_t& count);  // under position_mutex_

  std::int32_t rate_;
  std::int32_t channels_;
  std::int32_t bytes_per_sample_;
  TSndBuffer& queue_;
  TPlayInfo* info_;
  TProgressCallback<TPlayInfo> progress_;  // kept for the owner
  TOpenAudioOut open_device_;
  std::array<std::vector<std::int16_t>, 2> buffers_;

  std::mutex position_mutex_;  // guards device_ and sounding_ for readers on other threads
  platform::AudioOut* device_ = nullptr;
  std::deque<Sounding> sounding_;  // written to the device and not yet done, oldest first

  std::atomic<bool> finishing_{false};
  std::atomic<bool> drop_rest_{false};
  std::atomic<bool> ended_{false};
  std::atomic<std::int64_t> samples_played_{0};
  std::thread thread_;  // last: starts once everything above is set
};

class TSamplePlayer : public TSampleReceive {
 public:
  // An empty `open_device` takes AudioOutOpener().
  TSamplePlayer(std::int32_t rate, std::int32_t channels, std::int32_t bytes_per_sample, TPlayInfo* info,
                TProgressCallback<TPlayInfo> progress, TOpenAudioOut open_device = {});
  // Finishes playing, then frees the thread and the queue.
  ~TSamplePlayer() override;

  // No more samples will come. Starts a sound shorter than the start threshold, waits until the
  // queue is played out, then until the last buffer has sounded; returns at once, silencing
  // what still sounds, when a stop is requested, and when the device gave up. Calls the progress
  // callback every 20 ms meanwhile. Later calls do nothing. The position can still be asked
  // from other threads while it runs.
  void Finish();

  std::int32_t PutSamples(std::int32_t channel, const std::int16_t* samples, std::int32_t count) override;
  void PutSample(std::int32_t channel, std::int16_t value) override;
  // While playing: a copy of the samples now sounding (see ThreadPlay::CopyPosition) and their
  // count; else nothing and 0.
  std::int32_t CopyPosition(std::vector<std::int16_t>& samples);

 private:
  // The playing thread counts finished buffers on its own; the record is brought up to date
  // here, on the owner's thread, which is the one that hands it to the progress callback.
  void PublishPlayed();

  std::unique_ptr<ThreadPlay> thread_;  // the format lives with the thread that plays it
  std::int32_t rate_;
  std::unique_ptr<TSndBuffer> queue_;
  TPlayInfo* info_;
  TProgressCallback<TPlayInfo> progress_;
  std::int64_t played_before_;  // the record's count when playing began
  bool finished_ = false;
};
