// TULawFileSource, TWavFileSource, TStereoWavFileSource, ULawToLinear: samples read from u-law and
// WAV files.
#include "sound/files/sample_sources.h"

#include <algorithm>
#include <cstring>

#include "platform/files/file_kind.h"

// Worked values: 0xFF complements to 0x00, giving exponent 0, mantissa 0 and so 0; 0x00
// complements to 0xFF, giving (15 << 10) + 16764 = 32124, negated as bit 7 is clear; 0x80 gives
// +32124.
std::int16_t ULawToLinear(std::uint8_t code) {
  static constexpr std::int32_t kBias[8] = {0, 132, 396, 924, 1980, 4092, 8316, 16764};
  const std::uint8_t complemented = static_cast<std::uint8_t>(~code);
  const std::int32_t exponent = (complemented >> 4) & 0x07;
  const std::int32_t mantissa = complemented & 0x0F;
  const std::int32_t magnitude = (mantissa << (exponent + 3)) + kBias[exponent];
  return static_cast<std::int16_t>((code & 0x80) ? magnitude : -magnitude);
}

// --- TULawFileSource ---

TULawFileSource::~TULawFileSource() { Close(); }

void TULawFileSource::Open(const std::string& file_name) {
  // Close comes first, so a failed reopen leaves no file open rather than the old one.
  Close();
  file_name_ = file_name;
  // A device would be read on for ever and a named pipe would hold up the open.
  if (const std::string kind = platform::NotAFileReason(file_name); !kind.empty())
    throw Exception("Can not open file!\r" + file_name + ": " + kind + ", not a file");
  file_.reset(std::fopen(file_name.c_str(), "rb"));
  if (!file_) throw Exception("Can not open file!\r" + file_name);
  std::int64_t size = -1;
  // The size is measured once, here, by seeking to the end; Refill later holds the file to it.
  if (fseeko(file_.get(), 0, SEEK_END) == 0) size = ftello(file_.get());
  if (size < 0 || fseeko(file_.get(), 0, SEEK_SET) != 0) {
    file_.reset();
    throw Exception("Read file error!\r" + file_name);
  }
  // The window may still hold bytes of a previous file, so all read state starts over.
  position_ = 0;
  read_index_ = 0;
  available_ = 0;
  file_read_ = 0;
  rate_ = 8000;
  bytes_per_sample_ = 1;
  channels_ = 1;
  length_ = size;  // one byte per sample
  output_.clear();
}

void TULawFileSource::Close() { file_.reset(); }

void TULawFileSource::Refill() {
  // Only the unconsumed bytes from read_index_ on survive; with none, or with them already at the
  // front, nothing moves.
  if (available_ > 0 && read_index_ > 0)
    std::memmove(window_.data(), window_.data() + read_index_, static_cast<std::size_t>(available_));
  read_index_ = 0;
  // Once closed, Refill only compacts, so reads report the end instead of failing.
  if (!file_) return;
  const std::size_t wanted = static_cast<std::size_t>(kWindowBytes - available_);
  const std::size_t got = std::fread(window_.data() + available_, 1, wanted, file_.get());
  // A short read alone is the end of the file; ferror tells a failed read apart from it.
  if (got < wanted && std::ferror(file_.get())) throw Exception("Read file error!\r" + file_name_);
  file_read_ += static_cast<std::int64_t>(got);
  // A file that ends before the size it had at the open was cut short while it was read: the
  // sound is not complete.
  if (got < wanted && file_read_ < length_) throw Exception("Read file error!\r" + file_name_);
  available_ += static_cast<std::int32_t>(got);
}

bool TULawFileSource::Eof() {
  // Refilling only when empty lets a window consumed mid-file read more instead of reporting the
  // end.
  if (available_ == 0) Refill();
  return available_ == 0;
}

std::int32_t TULawFileSource::Read(std::int32_t channel, const std::int16_t*& samples, std::int32_t advance,
                                   std::int32_t count) {
  (void)channel;  // mono
  // Bad requests look like the end of the file: a null pointer and 0.
  if (count < 1 || advance < 0) {
    samples = nullptr;
    return 0;
  }
  if (static_cast<std::size_t>(count) > output_.size()) output_.resize(static_cast<std::size_t>(count));
  // Advance skips bytes from the current start and decoded bytes are not consumed, so Read(160,
  // 320) starts 160 bytes past the previous start and frames overlap; a skip past the window drops
  // it and refills, and the file ending during a skip returns 0.
  while (advance > available_) {
    advance -= available_;
    available_ = 0;
    Refill();
    if (available_ == 0) {
      samples = nullptr;
      return 0;
    }
  }
  read_index_ += advance;
  available_ -= advance;
  std::int32_t decoded = 0;
  for (; decoded < count; ++decoded) {
    // At the end of the window the unread bytes, those decoded here included, move to the
    // front and the window fills up behind them, so a frame never stops short mid-file.
    if (read_index_ + decoded >= kWindowBytes) Refill();
    // Fewer bytes than count remain only once the file has ended, so the last frame comes back
    // shorter, possibly empty.
    if (decoded >= available_) break;
    output_[static_cast<std::size_t>(decoded)] = ULawToLinear(window_[static_cast<std::size_t>(read_index_ + decoded)]);
  }
  samples = output_.data();
  return decoded;
}

// --- TWavFileSource ---

TWavFileSource::TWavFileSource() : TWavFileSource(std::make_unique<TWavFileReader>(kWindowSamples)) {}

// Owning a reader chosen by the constructor lets the stereo source plug in its own.
TWavFileSource::TWavFileSource(std::unique_ptr<TWavFileReader> reader) : reader_(std::move(reader)) {}

TWavFileSource::~TWavFileSource() { TWavFileSource::Close(); }

void TWavFileSource::Open(const std::string& file_name) {
  file_name_ = file_name;
  Open();
}

void TWavFileSource::Open() {
  TSampleSource::Open();
  // Without a name only the base state is reset; the reader is left as it was.
  if (file_name_.empty()) return;
  reader_->Open(file_name_);
  rate_ = reader_->SampleRate();
  bytes_per_sample_ = reader_->BytesPerSample();
  channels_ = reader_->Channels();
  // length_ counts samples over all channels, so 1000 stereo frames give 2000, while Length
  // reports the reader's 1000 frames.
  length_ = reader_->SampleCount() * channels_;
}

void TWavFileSource::Close() { reader_->Close(); }

bool TWavFileSource::Eof() { return reader_->Eof(); }

std::int32_t TWavFileSource::Read(std::int32_t channel, const std::int16_t*& samples, std::int32_t advance,
                                  std::int32_t count) {
  (void)channel;
  const std::int32_t n = reader_->Buffer().ReadRelative(advance, count, samples);
  // position_ grows by the samples delivered; Position below answers from the reader instead.
  position_ += n;
  return n;
}

std::int64_t TWavFileSource::Length() { return reader_->SampleCount(); }

std::int64_t TWavFileSource::Position(std::int32_t channel) {
  (void)channel;
  return reader_->Position();
}

// --- TStereoWavFileSource ---

TStereoWavFileSource::TStereoWavFileSource() : TWavFileSource(std::make_unique<TStereoWavFileReader>(kWindowSamples)) {}

bool TStereoWavFileSource::Eof() { return StereoReader().Eof(); }

std::int32_t TStereoWavFileSource::Read(std::int32_t channel, const std::int16_t*& samples, std::int32_t advance,
                                        std::int32_t count) {
  std::int32_t n = 0;
  // Each channel has its own window and file position; any other channel delivers 0 and leaves
  // samples untouched.
  if (channel == 0) {
    n = reader_->Buffer().ReadRelative(advance, count, samples);
  } else if (channel == 1) {
    n = StereoReader().RightBuffer().ReadRelative(advance, count, samples);
  }
  position_ += n;
  return n;
}

std::int64_t TStereoWavFileSource::Position(std::int32_t channel) {
  if (channel == 0) return reader_->Position();
  if (channel == 1) return StereoReader().PositionRight();
  return 0;
}
