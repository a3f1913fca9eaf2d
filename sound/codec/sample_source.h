#pragma once
// TSampleSource: the engine's pull interface for 16-bit samples. Multi-channel data is
// interleaved with channel 0 first; each channel is read through its own window.
#include <cstdint>

class TSampleSource {
 public:
  virtual ~TSampleSource() = default;  // derived classes close their files in their destructors
  TSampleSource() = default;
  TSampleSource(const TSampleSource&) = delete;
  TSampleSource& operator=(const TSampleSource&) = delete;

  virtual void Open() {
    position_ = 0;
    rate_ = 0;
  }
  virtual void Close() {}
  virtual bool Eof() { return true; }
  // Moves the channel's window start forward by Advance samples, then makes Count samples
  // from there available at P. Returns how many are available (fewer at the end, 0 after it).
  // The samples stay owned by the source and are valid until the next call.
  virtual std::int32_t Read(std::int32_t channel, const std::int16_t*& samples, std::int32_t advance,
                            std::int32_t count) {
    (void)channel;
    (void)advance;
    (void)count;
    samples = nullptr;
    return 0;
  }
  virtual std::int16_t ReadSample(std::int32_t channel) {
    const std::int16_t* sample = nullptr;
    const std::int32_t got = Read(channel, sample, position_ == 0 ? 0 : 1, 1);
    return got > 0 && sample != nullptr ? *sample : 0;
  }
  virtual std::int64_t Length() { return 0; }
  virtual std::int64_t Position(std::int32_t channel) {
    (void)channel;
    return position_;
  }

  std::int32_t Rate() const { return rate_; }
  std::int32_t BytesPerSample() const { return bytes_per_sample_; }
  std::int32_t Channels() const { return channels_; }
  // The file's samples over all channels (a u-law file: its size in bytes), as the coder's
  // progress reports it; Length() is per channel and only WAV sources give it.
  std::int64_t TotalLength() const { return length_; }

 protected:
  std::int64_t position_ = 0;
  std::int32_t rate_ = 0;
  std::int32_t bytes_per_sample_ = 0;
  std::int32_t channels_ = 0;
  std::int64_t length_ = 0;
};
