/*
 * Receives 16-bit samples per channel and counts them in a position; the default PutSamples hands
 * each sample to PutSample, which drops it, then advances the position by the block's count.
 */
#pragma once
// The engine's push interface for 16-bit samples, per channel.
#include <cstdint>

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
  // The position grows by count whatever the channel, so blocks of 100 samples on two channels
  // advance it by 200.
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
