#pragma once
// TSampleReceive: the engine's push interface for 16-bit samples, per channel.
#include <cstdint>

// How far one channel of a stream may run ahead of another, in samples. A frame holds at most
// 2048 samples and a block at most 32 frames (or one silence run of as many samples), and a
// writer's channels take turns block by block, so a written stream keeps its channels within
// two blocks of each other; this leaves room for twice that. A stream whose channel falls
// further behind is refused: the samples of the channels ahead would have to wait for it
// without end.
inline constexpr std::int64_t kMaxChannelLead = 4 * 65536;
// Receivers that pair the channels' samples into frames hold at most this many samples of a
// channel ahead: the decoder's check above, plus the block each synthesiser holds back.
inline constexpr std::int64_t kMaxHeldChannelLead = 2 * kMaxChannelLead;

class TSampleReceive {
 public:
  virtual ~TSampleReceive() = default;  // derived classes close their files in their destructors
  TSampleReceive() = default;
  TSampleReceive(const TSampleReceive&) = delete;
  TSampleReceive& operator=(const TSampleReceive&) = delete;

  virtual void Advance(std::int32_t count) { position_ += count; }
  virtual void Open() {
    position_ = 0;
    rate_ = 0;
  }
  virtual void Close() {}
  virtual std::int32_t PutSamples(std::int32_t channel, const std::int16_t* samples, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) PutSample(channel, samples[i]);
    Advance(count);
    return 0;
  }
  virtual void PutSample(std::int32_t channel, std::int16_t value) {
    (void)channel;
    (void)value;
  }

  std::int64_t Position() const { return position_; }
  std::int32_t Rate() const { return rate_; }

 protected:
  std::int64_t position_ = 0;
  std::int32_t rate_ = 0;
};
