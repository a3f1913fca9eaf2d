#pragma once
// TULawFileSource, TWavFileSource, TStereoWavFileSource: sample sources over files, raw G.711
// u-law (8000 Hz mono) and WAV files, mono or stereo.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/cfile.h"
#include "sound/codec/sample_source.h"
#include "sound/files/wav_buffers.h"

// ITU-T G.711 u-law expansion: -32124..32124.
std::int16_t ULawToLinear(std::uint8_t code);

class TULawFileSource : public TSampleSource {
 public:
  TULawFileSource() = default;
  ~TULawFileSource() override;

  using TSampleSource::Open;
  // Raises Exception when the file cannot be opened or is no regular file (see NotAFileReason).
  void Open(const std::string& file_name);
  void Close() override;
  bool Eof() override;
  std::int32_t Read(std::int32_t channel, const std::int16_t*& samples, std::int32_t advance,
                    std::int32_t count) override;

 private:
  static constexpr std::int32_t kWindowBytes = 65536;

  // Moves the unread bytes to the front of the window and reads more behind them.
  void Refill();

  platform::UniqueFile file_;
  std::string file_name_;
  std::vector<std::uint8_t> window_ = std::vector<std::uint8_t>(kWindowBytes);
  std::int32_t read_index_ = 0;
  std::int32_t available_ = 0;
  std::int64_t file_read_ = 0;  // bytes read from the file since the open
  std::vector<std::int16_t> output_;
};

// Delivers channel 0 of a WAV file, whatever Channel asks for.
class TWavFileSource : public TSampleSource {
 public:
  TWavFileSource();
  ~TWavFileSource() override;

  using TSampleSource::Open;
  void Open(const std::string& file_name);
  void Open() override;
  void Close() override;
  bool Eof() override;
  std::int32_t Read(std::int32_t channel, const std::int16_t*& samples, std::int32_t advance,
                    std::int32_t count) override;
  // Sample frames in the file (per channel).
  std::int64_t Length() override;
  std::int64_t Position(std::int32_t channel) override;

  TWavFileReader& Reader() { return *reader_; }
  const std::string& FileName() const { return file_name_; }

 protected:
  static constexpr std::int32_t kWindowSamples = 65536;
  explicit TWavFileSource(std::unique_ptr<TWavFileReader> reader);

  std::unique_ptr<TWavFileReader> reader_;
  std::string file_name_;
};

// Delivers channel 0 and channel 1 of a WAV file; a mono file has no channel 1.
class TStereoWavFileSource : public TWavFileSource {
 public:
  TStereoWavFileSource();

  bool Eof() override;
  std::int32_t Read(std::int32_t channel, const std::int16_t*& samples, std::int32_t advance,
                    std::int32_t count) override;
  std::int64_t Position(std::int32_t channel) override;

 private:
  TStereoWavFileReader& StereoReader() { return static_cast<TStereoWavFileReader&>(*reader_); }
};
