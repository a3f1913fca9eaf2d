#pragma once
// TWavFileReader, TStereoWavFileReader, TWavFileWriter, TStereoWavFileWriter, TReadBuffer,
// TWriteBuffer, TStereoWriteBuffer: buffered readers and writers of 16-bit samples over WAV
// files. Sources read windows out of a reader's TReadBuffer; receivers append to a writer's
// TWriteBuffer. Failures raise the EWaveFileError family with the messages users see ("Can not
// open file!", a carriage return and the file name, and so on).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/riff.h"
#include "sound/files/wav_file.h"

// A window of samples over a stream that OnRead fills.
class TReadBuffer {
 public:
  // Delivers up to Count samples into Buffer; returns how many it delivered.
  using TReadEvent = std::function<std::int32_t(std::int16_t* buffer, std::int32_t count)>;

  explicit TReadBuffer(std::int32_t capacity);
  virtual ~TReadBuffer() = default;
  TReadBuffer(const TReadBuffer&) = delete;
  TReadBuffer& operator=(const TReadBuffer&) = delete;

  // Makes Count samples from window index Pos available at P (refilling the window from Pos
  // when they reach past its capacity). Returns Count, or the samples left at the end of the
  // data (and sets the end flag); 0 with P untouched once the end flag is set.
  std::int32_t ReadAt(std::int32_t pos, std::int32_t count, const std::int16_t*& p);
  // ReadAt from the current position plus Advance.
  std::int32_t ReadRelative(std::int32_t advance, std::int32_t count, const std::int16_t*& p);
  // Starts over: clears the end flag and reads the first window.
  void Reset();

  std::int32_t Filled() const { return filled_; }
  std::int32_t Capacity() const { return capacity_; }
  std::int32_t Position() const { return position_; }
  bool EndFlag() const { return end_; }
  void SetEndFlag(bool end) { end_ = end; }

  TReadEvent OnRead;

 protected:
  virtual std::int32_t Read(std::int16_t* buffer, std::int32_t count);

 private:
  void Refill(std::int32_t pos);

  std::vector<std::int16_t> samples_;
  std::int32_t filled_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t position_ = 0;
  bool end_ = false;
};

// Collects samples and hands them to OnWrite a buffer at a time.
class TWriteBuffer {
 public:
  using TWriteEvent = std::function<void(const std::int16_t* samples, std::int32_t count)>;

  explicit TWriteBuffer(std::int32_t capacity);
  virtual ~TWriteBuffer() = default;
  TWriteBuffer(const TWriteBuffer&) = delete;
  TWriteBuffer& operator=(const TWriteBuffer&) = delete;

  virtual void Clear() { count_ = 0; }
  virtual void Flush();
  // Appends Count samples, flushing first when they do not fit.
  void Write(const std::int16_t* samples, std::int32_t count);

  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return capacity_; }

  TWriteEvent OnWrite;

 protected:
  virtual void WriteBlock(const std::int16_t* samples, std::int32_t count);

  std::vector<std::int16_t> samples_;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
};

// A write buffer for two channels, handed out in pairs of arrays.
class TStereoWriteBuffer : public TWriteBuffer {
 public:
  using TStereoWriteEvent =
      std::function<void(const std::int16_t* left, const std::int16_t* right, std::int32_t count)>;

  explicit TStereoWriteBuffer(std::int32_t capacity);

  void Flush() override;
  // Appends Count samples per channel; a null array leaves that channel's part as it was.
  void WritePair(const std::int16_t* left, const std::int16_t* right, std::int32_t count);

  TStereoWriteEvent OnWriteStereo;

 private:
  std::vector<std::int16_t> right_;
};

class TWavFileReader {
 public:
  explicit TWavFileReader(std::int32_t buffer_samples);
  virtual ~TWavFileReader();
  TWavFileReader(const TWavFileReader&) = delete;
  TWavFileReader& operator=(const TWavFileReader&) = delete;

  void Open(const std::string& file_name);
  void Close();
  virtual void Reset();
  virtual bool Eof();

  std::uint16_t Channels() const { return desc_.Channels; }
  std::uint16_t BytesPerSample() const { return desc_.BytesPerSample; }
  std::int32_t SampleRate() const { return desc_.SampleRate; }
  // Sample frames in the file.
  std::int64_t SampleCount() const;
  // Index of the next sample the buffer delivers (channel 0).
  std::int64_t Position() const;
  // Delivery starts again at SampleIndex (kept within the data).
  void Seek(std::int64_t sample_index);

  bool IsOpen() const { return handle_.IsOpen(); }
  const std::string& FileName() const { return file_name_; }
  const TWaveDescriptor& Descriptor() const { return desc_; }
  TReadBuffer& Buffer() { return *buffer_; }

 protected:
  // Reads up to Bytes of data for one channel's stream; with seek_first the file first moves
  // to that stream's byte position. Advances the position by the bytes read. Raises
  // EReadWaveError when the file ends inside its data chunk (it was cut short after the open).
  std::int64_t RawRead(std::vector<std::uint8_t>& raw, std::int64_t bytes, std::int64_t& bytes_read, bool seek_first);
  std::int64_t ChannelPosition(const TReadBuffer& buffer, std::int64_t bytes_read) const;
  // Sizes a raw buffer for one window of whole frames of the open file.
  void SizeRawBuffer(std::vector<std::uint8_t>& raw) const;
  [[noreturn]] void RaiseReadError() const;

  std::unique_ptr<TReadBuffer> buffer_;
  std::string file_name_;
  platform::RiffFile handle_;
  TWaveDescriptor desc_;
  std::vector<std::uint8_t> raw_;
  std::int64_t bytes_read_ = 0;

 private:
  virtual std::int32_t BlockRead(std::int16_t* buffer, std::int32_t count);
};

// Reads both channels of a file, each through its own buffer and its own place in the file.
class TStereoWavFileReader : public TWavFileReader {
 public:
  explicit TStereoWavFileReader(std::int32_t buffer_samples);

  void Reset() override;
  // True only when both channels have ended.
  bool Eof() override;
  std::int64_t PositionRight() const;
  TReadBuffer& RightBuffer() { return *right_buffer_; }

 private:
  std::int32_t BlockRead(std::int16_t* buffer, std::int32_t count) override;
  std::int32_t RightBlockRead(std::int16_t* buffer, std::int32_t count);

  std::unique_ptr<TReadBuffer> right_buffer_;
  std::vector<std::uint8_t> right_raw_;
  std::int64_t right_bytes_read_ = 0;
};

class TWavFileWriter {
 public:
  explicit TWavFileWriter(std::int32_t buffer_samples);
  // Closes the file without patching its header; receivers patch it before they close.
  virtual ~TWavFileWriter();
  TWavFileWriter(const TWavFileWriter&) = delete;
  TWavFileWriter& operator=(const TWavFileWriter&) = delete;

  void SetFormat(std::uint16_t channels, std::uint16_t bytes_per_sample, std::int32_t rate);
  void Open(const std::string& file_name);
  // Writes out the buffer and patches the two size fields.
  void UpdateHeader();
  void Close();
  virtual void Reset();

  std::uint16_t Channels() const { return desc_.Channels; }
  std::int32_t SampleRate() const { return desc_.SampleRate; }
  bool IsOpen() const { return handle_.IsOpen(); }
  const std::string& FileName() const { return file_name_; }
  std::int64_t BytesWritten() const { return bytes_written_; }
  TWriteBuffer& Buffer() { return *buffer_; }

 protected:
  TWavFileWriter(std::int32_t buffer_samples, bool stereo);
  void BlockWrite(const std::int16_t* left, const std::int16_t* right, std::int32_t count);

  std::unique_ptr<TWriteBuffer> buffer_;
  std::string file_name_;
  platform::RiffFile handle_;
  TWaveDescriptor desc_;
  std::vector<std::uint8_t> raw_;
  std::int64_t bytes_written_ = 0;
};

// Writes through a TStereoWriteBuffer, whose two arrays become the file's two channels.
class TStereoWavFileWriter : public TWavFileWriter {
 public:
  explicit TStereoWavFileWriter(std::int32_t buffer_samples);
  TStereoWriteBuffer& StereoBuffer() { return static_cast<TStereoWriteBuffer&>(*buffer_); }
};
