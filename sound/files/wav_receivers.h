#pragma once
// TWavFileReceive, TStereoWavFileReceive, TSampleList: sample receivers that write WAV files,
// mono (one stream of samples) and stereo (two channels paired up and interleaved).
#include <cstdint>
#include <memory>
#include <string>

#include "sound/codec/record_array.h"
#include "sound/codec/sample_receiver.h"
#include "sound/files/wav_buffers.h"

// A growing queue of 16-bit samples.
class TSampleList : public vwDLIST::TDataList<std::int16_t> {};

class TWavFileReceive : public TSampleReceive {
 public:
  TWavFileReceive();
  // Closes (patching the header); errors at that point are lost, so owners that need to know
  // call Close themselves.
  ~TWavFileReceive() override;

  using TSampleReceive::Open;
  // Creates the file with its header; raises ECreateWaveError when it cannot.
  void Open(const std::string& file_name, std::int32_t rate, std::uint16_t channels, std::uint16_t bytes_per_sample);
  void Open() override;
  // Writes out what is buffered, patches the header and closes the file.
  void Close() override;
  std::int32_t PutSamples(std::int32_t channel, const std::int16_t* samples, std::int32_t count) override;
  void PutSample(std::int32_t channel, std::int16_t value) override;

  TWavFileWriter& Writer() { return *writer_; }
  const std::string& FileName() const { return file_name_; }

 protected:
  static constexpr std::int32_t kBufferSamples = 65536;
  explicit TWavFileReceive(std::unique_ptr<TWavFileWriter> writer);

  std::unique_ptr<TWavFileWriter> writer_;
  std::string file_name_;
};

class TStereoWavFileReceive : public TWavFileReceive {
 public:
  TStereoWavFileReceive();
  ~TStereoWavFileReceive() override;

  using TWavFileReceive::Open;
  void Open() override;
  void Close() override;
  // Channels 0 and 1 queue their samples until both have enough to write as frames.
  std::int32_t PutSamples(std::int32_t channel, const std::int16_t* samples, std::int32_t count) override;
  void PutSample(std::int32_t channel, std::int16_t value) override;

 private:
  // Writes the samples both channels have; below the threshold only when closing.
  void WriteReady(bool closing);
  // Refuses samples that would put the channel more than kMaxHeldChannelLead ahead of the other.
  void CheckLead(std::int32_t channel, std::int32_t count) const;
  TStereoWavFileWriter& StereoWriter() { return static_cast<TStereoWavFileWriter&>(*writer_); }

  TSampleList lists_[2];
  std::int32_t threshold_;
};
