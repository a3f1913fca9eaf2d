// TReadBuffer, TWriteBuffer, TStereoWriteBuffer, TWavFileReader, TStereoWavFileReader,
// TWavFileWriter, TStereoWavFileWriter: buffered samples over WAV files.
#include "sound/files/wav_buffers.h"

#include <algorithm>
#include <limits>

namespace {

// The largest data chunk whose RIFF size (data + 36) still fits the 32-bit field.
constexpr std::int64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 36;

// The parentheses make "\r" + file_name a std::string first; message + "\r" alone would add two
// pointers.
std::string WithName(const char* message, const std::string& file_name) { return message + ("\r" + file_name); }

}  // namespace

// --- TReadBuffer ---

TReadBuffer::TReadBuffer(std::int32_t capacity)
    : samples_(static_cast<std::size_t>(std::max(capacity, 0))), capacity_(std::max(capacity, 0)) {}

// Without OnRead every refill delivers nothing, which ReadAt takes as the end of the data.
std::int32_t TReadBuffer::Read(std::int16_t* buffer, std::int32_t count) { return OnRead ? OnRead(buffer, count) : 0; }

std::int32_t TReadBuffer::ReadAt(std::int32_t pos, std::int32_t count, const std::int16_t*& p) {
  // A zero capacity or a set end flag returns 0 with P left as it was.
  if (samples_.empty() || end_) return 0;
  // Windows only move forward; a negative request has no samples to give.
  if (pos < 0 || count < 0) return 0;
  // Refill moves the requested index to the front and sets position_ to 0, so P below then points
  // at index 0.
  position_ = pos;
  std::int32_t result = count;
  // With capacity 100, filled 100 and position 80, ReadRelative(10, 30) asks for 90..119, so
  // Refill(90) keeps 10 and reads up to 90 more; if 90 come, 30 is returned from index 0; if only
  // 5 come, filled is 15, 15 is returned and the end flag is set.
  if (static_cast<std::int64_t>(pos) + count > filled_) {
    // A request within the capacity but past the filled part only follows a short read, so no
    // refill is tried.
    if (static_cast<std::int64_t>(pos) + count > capacity_) Refill(pos);
    if (static_cast<std::int64_t>(position_) + count > filled_) {
      // A position past the filled part (only possible after the data ended) has nothing left.
      result = std::max(filled_ - position_, 0);
      end_ = true;
    }
  }
  p = samples_.data() + position_;
  return result;
}

std::int32_t TReadBuffer::ReadRelative(std::int32_t advance, std::int32_t count, const std::int16_t*& p) {
  // position_ is a window index that a refill resets to 0, so Advance counts from the last
  // delivered start.
  return ReadAt(position_ + advance, count, p);
}

void TReadBuffer::Reset() {
  end_ = false;
  // With filled_ at 0 nothing is kept and a full window is read from the stream's current place.
  filled_ = 0;
  Refill(0);
}

void TReadBuffer::Refill(std::int32_t pos) {
  std::int32_t kept = 0;
  if (pos < filled_) {
    kept = filled_ - pos;
    std::move(samples_.begin() + pos, samples_.begin() + filled_, samples_.begin());
  }
  // The window is consistent before the read, so a read that raises leaves it usable.
  filled_ = kept;
  position_ = 0;
  // The clamp keeps whatever OnRead returns within the free space, so filled_ stays in
  // 0..capacity_.
  const std::int32_t delivered = std::clamp(Read(samples_.data() + kept, capacity_ - kept), 0, capacity_ - kept);
  filled_ = kept + delivered;
  // Zeroing the tail means reads past the delivered samples see silence, not old data.
  std::fill(samples_.begin() + filled_, samples_.end(), std::int16_t{0});
}

// --- TWriteBuffer ---

TWriteBuffer::TWriteBuffer(std::int32_t capacity)
    : samples_(static_cast<std::size_t>(std::max(capacity, 1))), capacity_(std::max(capacity, 1)) {}

void TWriteBuffer::WriteBlock(const std::int16_t* samples, std::int32_t count) {
  if (OnWrite) OnWrite(samples, count);
}

void TWriteBuffer::Flush() {
  if (count_ <= 0) return;
  WriteBlock(samples_.data(), count_);
  count_ = 0;
}

void TWriteBuffer::Write(const std::int16_t* samples, std::int32_t count) {
  if (count <= 0 || !samples) return;
  // With capacity 100, 30 held and 250 written, the 30 go out first, then two pieces of 100, and
  // 50 stay buffered.
  if (static_cast<std::int64_t>(count_) + count > capacity_) Flush();
  // A block longer than the whole buffer goes out in buffer-sized pieces: dropping it would
  // lose samples while the caller counts them as written.
  while (count > capacity_) {
    std::copy(samples, samples + capacity_, samples_.begin());
    count_ = capacity_;
    Flush();
    samples += capacity_;
    count -= capacity_;
  }
  // The rest fits: either it fitted from the start, or the flush and the loop left an empty buffer
  // and at most capacity_ samples.
  std::copy(samples, samples + count, samples_.begin() + count_);
  count_ += count;
}

// --- TStereoWriteBuffer ---

TStereoWriteBuffer::TStereoWriteBuffer(std::int32_t capacity)
    : TWriteBuffer(capacity), right_(static_cast<std::size_t>(capacity_)) {}

// Both arrays go to OnWriteStereo; OnWrite is not called.
void TStereoWriteBuffer::Flush() {
  if (count_ <= 0) return;
  if (OnWriteStereo) OnWriteStereo(samples_.data(), right_.data(), count_);
  count_ = 0;
}

void TStereoWriteBuffer::WritePair(const std::int16_t* left, const std::int16_t* right, std::int32_t count) {
  if (count <= 0) return;
  if (static_cast<std::int64_t>(count_) + count > capacity_) Flush();
  // A null side skips its copy while count_ still advances, so that channel's slots keep what they
  // held.
  auto append = [this](const std::int16_t* l, const std::int16_t* r, std::int32_t n) {
    if (l) std::copy(l, l + n, samples_.begin() + count_);
    if (r) std::copy(r, r + n, right_.begin() + count_);
    count_ += n;
  };
  while (count > capacity_) {
    append(left, right, capacity_);
    Flush();
    if (left) left += capacity_;
    if (right) right += capacity_;
    count -= capacity_;
  }
  append(left, right, count);
}

// --- TWavFileReader ---

TWavFileReader::TWavFileReader(std::int32_t buffer_samples) : buffer_(std::make_unique<TReadBuffer>(buffer_samples)) {
  // Refills go to the virtual BlockRead, so the stereo reader's override serves its left window.
  buffer_->OnRead = [this](std::int16_t* buffer, std::int32_t count) { return BlockRead(buffer, count); };
}

TWavFileReader::~TWavFileReader() { Close(); }

void TWavFileReader::Open(const std::string& file_name) {
  file_name_ = file_name;
  if (OpenWaveFile(file_name, handle_, desc_, false, false) < 0)
    throw EOpenWaveError(WithName("Can not open file!", file_name));
  // Sized only now, since the frame size comes from the descriptor the open filled in.
  SizeRawBuffer(raw_);
  // Reset is virtual: a stereo reader prepares its right window too, and the first window is read
  // before Open returns.
  Reset();
}

void TWavFileReader::Close() {
  if (handle_.IsOpen()) CloseWaveFile(handle_);
}

void TWavFileReader::Reset() {
  // Zeroed before the buffer's reset, which refills through BlockRead reading at bytes_read_.
  bytes_read_ = 0;
  // Reset may come after reading; the data is delivered from its first byte again.
  if (handle_.IsOpen() && SeekWaveFile(handle_, desc_, 0, kWaveUnitDataBytes) < 0) RaiseReadError();
  buffer_->Reset();
}

bool TWavFileReader::Eof() { return buffer_->EndFlag(); }

std::int64_t TWavFileReader::SampleCount() const {
  const std::int32_t frame = desc_.FrameSize();
  // A 4000-byte data chunk with a frame size of 4 holds 1000 frames; a zero frame size gives 0
  // instead of dividing by zero.
  return frame > 0 ? desc_.DataSize / frame : 0;
}

std::int64_t TWavFileReader::ChannelPosition(const TReadBuffer& buffer, std::int64_t bytes_read) const {
  const std::int32_t frame = desc_.FrameSize();
  if (frame <= 0) return 0;
  // Frames taken from the file minus those still pending in the window: 40000 bytes at frame 4 are
  // 10000 frames, and with 1000 filled and position 300 the result is 9300.
  return bytes_read / frame - (buffer.Filled() - buffer.Position());
}

std::int64_t TWavFileReader::Position() const { return ChannelPosition(*buffer_, bytes_read_); }

void TWavFileReader::Seek(std::int64_t sample_index) {
  if (!handle_.IsOpen()) throw EOpenWaveError("Not open file!");
  // Seek(-5) goes to the start, and an index past the end lands at the end of the data, where the
  // next refill delivers nothing.
  const std::int64_t position = std::clamp<std::int64_t>(sample_index, 0, SampleCount()) * desc_.FrameSize();
  if (SeekWaveFile(handle_, desc_, position, kWaveUnitDataBytes) < 0) RaiseReadError();
  bytes_read_ = position;
  buffer_->Reset();
}

void TWavFileReader::SizeRawBuffer(std::vector<std::uint8_t>& raw) const {
  // One window of whole frames, whatever the frame size: a read never asks for more.
  raw.assign(static_cast<std::size_t>(buffer_->Capacity()) * static_cast<std::size_t>(desc_.FrameSize()), 0);
}

void TWavFileReader::RaiseReadError() const { throw EReadWaveError(WithName("Read file error!", file_name_)); }

std::int64_t TWavFileReader::RawRead(std::vector<std::uint8_t>& raw, std::int64_t bytes, std::int64_t& bytes_read,
                                     bool seek_first) {
  if (!handle_.IsOpen()) throw EOpenWaveError("Not open file!");
  const std::int64_t left_in_data = std::max<std::int64_t>(static_cast<std::int64_t>(desc_.DataSize) - bytes_read, 0);
  // Cut to what is left and what fits raw; at the end of the data this asks for 0 bytes, so the
  // short-read check cannot fire, and a 0 result is taken by the window as the end.
  bytes = std::min({bytes, left_in_data, static_cast<std::int64_t>(raw.size())});
  // Streams sharing one handle must first move it to their own place.
  if (seek_first && SeekWaveFile(handle_, desc_, bytes_read, kWaveUnitDataBytes) < 0) RaiseReadError();
  std::int64_t got = 0;
  const std::int64_t read = ReadWaveFile(handle_, desc_, raw.data(), bytes, got, kWaveUnitFileBytes);
  if (read < 0) RaiseReadError();
  // The open made sure the file holds its whole data chunk; a file that ends inside it now was
  // cut short while it was read, and what it held is lost: the sound is not complete.
  if (read < bytes) RaiseReadError();
  bytes_read += read;
  return read;
}

std::int32_t TWavFileReader::BlockRead(std::int16_t* buffer, std::int32_t count) {
  const std::int64_t frame = desc_.FrameSize();
  // No seek: in the mono reader this stream alone moves the handle. count * frame is a 64-bit
  // product.
  const std::int64_t read = RawRead(raw_, count * frame, bytes_read_, false);
  if (frame <= 0) return 0;
  WaveBytesToSamples(raw_.data(), buffer, nullptr, static_cast<std::int32_t>(read), desc_);
  return static_cast<std::int32_t>(read / frame);
}

// --- TStereoWavFileReader ---

TStereoWavFileReader::TStereoWavFileReader(std::int32_t buffer_samples)
    : TWavFileReader(buffer_samples), right_buffer_(std::make_unique<TReadBuffer>(buffer_samples)) {
  right_buffer_->OnRead = [this](std::int16_t* buffer, std::int32_t count) { return RightBlockRead(buffer, count); };
}

void TStereoWavFileReader::Reset() {
  // The base reset seeks, zeroes bytes_read_ and refills the left window; the right stream then
  // restarts at byte 0.
  TWavFileReader::Reset();
  right_bytes_read_ = 0;
  // Open sizes only raw_, so the right raw buffer is sized here once the descriptor is known.
  SizeRawBuffer(right_raw_);
  if (Channels() < 2) {
    // A mono file's right window ends without a read, leaving Eof to the left channel.
    right_buffer_->SetEndFlag(true);
  } else {
    right_buffer_->Reset();
  }
}

bool TStereoWavFileReader::Eof() { return buffer_->EndFlag() && right_buffer_->EndFlag(); }

std::int64_t TStereoWavFileReader::PositionRight() const { return ChannelPosition(*right_buffer_, right_bytes_read_); }

std::int32_t TStereoWavFileReader::BlockRead(std::int16_t* buffer, std::int32_t count) {
  const std::int64_t frame = desc_.FrameSize();
  // Reads of the right channel move the shared handle in between, so each left read seeks first.
  const std::int64_t read = RawRead(raw_, count * frame, bytes_read_, true);
  if (frame <= 0) return 0;
  WaveBytesToSamples(raw_.data(), buffer, nullptr, static_cast<std::int32_t>(read), desc_);
  return static_cast<std::int32_t>(read / frame);
}

std::int32_t TStereoWavFileReader::RightBlockRead(std::int16_t* buffer, std::int32_t count) {
  // A mono file has no right samples: returning 0 ends the window.
  if (Channels() < 2) return 0;
  const std::int64_t frame = desc_.FrameSize();
  const std::int64_t read = RawRead(right_raw_, count * frame, right_bytes_read_, true);
  // The same array as both outputs: channel 1, stored last, is what stays in it.
  WaveBytesToSamples(right_raw_.data(), buffer, buffer, static_cast<std::int32_t>(read), desc_);
  return static_cast<std::int32_t>(read / frame);
}

// --- TWavFileWriter ---

TWavFileWriter::TWavFileWriter(std::int32_t buffer_samples) : TWavFileWriter(buffer_samples, false) {}

TWavFileWriter::TWavFileWriter(std::int32_t buffer_samples, bool stereo) {
  // The stereo buffer reports both arrays through OnWriteStereo; the mono one uses OnWrite.
  if (stereo) {
    auto buffer = std::make_unique<TStereoWriteBuffer>(buffer_samples);
    buffer->OnWriteStereo = [this](const std::int16_t* left, const std::int16_t* right, std::int32_t count) {
      BlockWrite(left, right, count);
    };
    buffer_ = std::move(buffer);
  } else {
    buffer_ = std::make_unique<TWriteBuffer>(buffer_samples);
    // One array for both: a two-channel file gets the mono signal in each channel.
    buffer_->OnWrite = [this](const std::int16_t* samples, std::int32_t count) { BlockWrite(samples, samples, count); };
  }
}

TWavFileWriter::~TWavFileWriter() { Close(); }

void TWavFileWriter::SetFormat(std::uint16_t channels, std::uint16_t bytes_per_sample, std::int32_t rate) {
  // Rebuilt from the arguments: 2 channels of 2 bytes at 44100 Hz give BlockAlign 4,
  // AvgBytesPerSec 176400 and BitsPerSample 16. Open reads these fields, so SetFormat must come
  // first.
  desc_ = TWaveDescriptor{};
  desc_.DataSize = 0;
  desc_.DataOffset = kWaveHeaderSize;
  desc_.Format.FormatTag = kWaveFormatPcm;
  desc_.Format.Channels = channels;
  desc_.Format.SampleRate = static_cast<std::uint32_t>(rate);
  desc_.Format.AvgBytesPerSec = static_cast<std::uint32_t>(rate) * channels * bytes_per_sample;
  desc_.Format.BlockAlign = static_cast<std::uint16_t>(channels * bytes_per_sample);
  desc_.Format.BitsPerSample = static_cast<std::uint16_t>(bytes_per_sample * 8);
  desc_.Channels = channels;
  desc_.BitsPerSample = desc_.Format.BitsPerSample;
  desc_.SampleRate = rate;
  desc_.BytesPerSample = bytes_per_sample;
}

void TWavFileWriter::Open(const std::string& file_name) {
  file_name_ = file_name;
  if (CreateWaveFile(file_name, handle_, desc_.Channels, desc_.SampleRate, desc_.BytesPerSample, false) < 0)
    throw ECreateWaveError(WithName("Can not create file!", file_name));
  raw_.assign(static_cast<std::size_t>(buffer_->Capacity()) * static_cast<std::size_t>(desc_.FrameSize()), 0);
  Reset();
}

void TWavFileWriter::Reset() {
  bytes_written_ = 0;
  // Buffered samples are dropped, not written.
  buffer_->Clear();
}

void TWavFileWriter::BlockWrite(const std::int16_t* left, const std::int16_t* right, std::int32_t count) {
  if (!handle_.IsOpen()) throw EOpenWaveError("Not open file!");
  const std::int32_t frame = desc_.FrameSize();
  // A zero frame size makes per_block 0, and the loop writes nothing.
  const std::int32_t per_block = frame > 0 ? static_cast<std::int32_t>(raw_.size()) / frame : 0;
  while (count > 0 && per_block > 0) {
    const std::int32_t n = std::min(count, per_block);
    const std::int32_t produced = SamplesToWaveBytes(left, right, raw_.data(), n * 2, desc_);
    // Past this the RIFF sizes no longer fit their fields and the file would be unreadable.
    if (bytes_written_ + produced > kMaxDataBytes) throw EWriteWaveError(WithName("Write file error!", file_name_));
    const std::int64_t written = WriteWaveFile(handle_, raw_.data(), produced);
    if (written < 0) throw EWriteWaveError(WithName("Write file error!", file_name_));
    bytes_written_ += written;
    left += n;
    // A null right array stays null; the mono route passes one array twice.
    if (right) right += n;
    count -= n;
  }
}

void TWavFileWriter::UpdateHeader() {
  if (!handle_.IsOpen()) return;
  // Flushing first puts samples still buffered into the patched size.
  buffer_->Flush();
  if (UpdateWaveHeader(handle_, static_cast<std::uint32_t>(bytes_written_)) < 0)
    throw EWriteWaveError(WithName("Write head file error!", file_name_));
}

void TWavFileWriter::Close() {
  if (handle_.IsOpen()) CloseWaveFile(handle_);
}

// --- TStereoWavFileWriter ---

TStereoWavFileWriter::TStereoWavFileWriter(std::int32_t buffer_samples) : TWavFileWriter(buffer_samples, true) {}
