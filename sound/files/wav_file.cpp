// OpenWaveFile, CreateWaveFile, UpdateWaveHeader, ReadWaveFile, WriteWaveFile and the sample
// conversions: the PCM WAV file routines.
#include "sound/files/wav_file.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/files/file_kind.h"
#include "sound/codec/rounding.h"

namespace {

constexpr platform::FourCC kWaveForm = platform::MakeFourCC('W', 'A', 'V', 'E');
constexpr platform::FourCC kFmtId = platform::MakeFourCC('f', 'm', 't', ' ');
constexpr platform::FourCC kDataId = platform::MakeFourCC('d', 'a', 't', 'a');

// Numbers are little-endian in RIFF. Building each value from shifts gives the same result on any
// host byte order.
std::uint16_t Get16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
std::uint32_t Get32(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
void Put16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
// An id is stored as its 32-bit value in little-endian order, the same layout Get32 reads back.
void PutId(std::uint8_t* bytes, platform::FourCC id) { Put32(bytes, id); }

// The sample conversions know 8 and 16 bits in one or two channels; anything else would be
// read as garbage or written as silence, so the layer refuses it as not a wave file it knows.
bool SupportedLayout(std::uint16_t channels, std::uint16_t bytes_per_sample) {
  return channels >= 1 && channels <= 2 && bytes_per_sample >= 1 && bytes_per_sample <= 2;
}

bool SupportedFormat(const TWaveFormat& format) {
  if (format.FormatTag != kWaveFormatPcm) return false;
  if (format.BitsPerSample != 8 && format.BitsPerSample != 16) return false;
  const std::uint16_t bytes_per_sample = format.BitsPerSample / 8;
  // BlockAlign must equal one frame of the stated layout. For 16-bit stereo that is 2 channels
  // times 2 bytes, so 4. OpenWaveFile can then divide BlockAlign by Channels, which is at least 1
  // here, to get the bytes per sample.
  return SupportedLayout(format.Channels, bytes_per_sample) && format.BlockAlign == format.Channels * bytes_per_sample;
}

// Every failure after a successful open goes through here, so the caller never gets back a handle
// that is half set up.
std::int32_t Fail(platform::RiffFile& handle, std::int32_t code) {
  handle.Close();
  return code;
}

}  // namespace

std::vector<std::uint8_t> WaveHeaderBytes(std::uint16_t channels, std::int32_t rate, std::uint16_t bytes_per_sample,
                                          std::uint32_t data_bytes) {
  std::vector<std::uint8_t> header(kWaveHeaderSize);
  std::uint8_t* h = header.data();
  PutId(h, platform::kRiffId);
  // The RIFF size counts everything after its own 8 bytes. That is the 36 header bytes from offset
  // 8 to 44, plus the data.
  Put32(h + 4, data_bytes + 36);
  PutId(h + 8, kWaveForm);
  PutId(h + 12, kFmtId);
  Put32(h + 16, 16);
  Put16(h + 20, kWaveFormatPcm);
  Put16(h + 22, channels);
  Put32(h + 24, static_cast<std::uint32_t>(rate));
  // The average byte rate is always derived from the layout, never passed in. For example, 44100
  // Hz stereo 16-bit gives 44100 * 2 * 2 = 176400.
  Put32(h + 28, static_cast<std::uint32_t>(rate) * channels * bytes_per_sample);
  Put16(h + 32, static_cast<std::uint16_t>(channels * bytes_per_sample));
  Put16(h + 34, static_cast<std::uint16_t>(bytes_per_sample * 8));
  PutId(h + 36, kDataId);
  Put32(h + 40, data_bytes);
  return header;
}

std::int32_t OpenWaveFile(const std::string& file_name, platform::RiffFile& handle, TWaveDescriptor& desc,
                          bool load_data, bool close_after) {
  // Asked before the open, which would wait for a named pipe's writer.
  if (!platform::NotAFileReason(file_name).empty()) return Fail(handle, kWaveOpenError);
  // Nothing is open yet, so there is nothing to close.
  if (!handle.Open(file_name, platform::RiffFile::Mode::Read)) return kWaveOpenError;
  // A reused descriptor must not keep the samples of an earlier file when this open fails or skips
  // loading.
  desc.Data.clear();

  platform::RiffChunk riff;
  riff.FormType = kWaveForm;
  if (!handle.Descend(riff, nullptr, platform::RiffFind::Riff)) return Fail(handle, kWaveFormatError);

  platform::RiffChunk fmt;
  fmt.Id = kFmtId;
  // The format chunk is looked for inside the RIFF chunk found above.
  if (!handle.Descend(fmt, &riff, platform::RiffFind::Chunk)) return Fail(handle, kWaveFormatError);
  // A longer format chunk (an extension block after the PCM fields) is fine: only its first
  // 16 bytes matter here. A shorter one does not hold the fields at all.
  if (fmt.Size < 16) return Fail(handle, kWaveFormatError);
  std::uint8_t body[16];
  // Here a short read is a read error and not a format error, because the chunk claimed at least
  // 16 bytes.
  if (handle.Read(body, 16) != 16) return Fail(handle, kWaveReadError);
  TWaveFormat& format = desc.Format;
  format.FormatTag = Get16(body);
  format.Channels = Get16(body + 2);
  format.SampleRate = Get32(body + 4);
  format.AvgBytesPerSec = Get32(body + 8);
  format.BlockAlign = Get16(body + 12);
  format.BitsPerSample = Get16(body + 14);
  // AvgBytesPerSec is stored but never checked, so a wrong value in the file does not cause a
  // refusal.
  if (!SupportedFormat(format)) return Fail(handle, kWaveFormatError);
  desc.Channels = format.Channels;
  desc.BitsPerSample = format.BitsPerSample;
  desc.SampleRate = static_cast<std::int32_t>(format.SampleRate);
  desc.BytesPerSample = static_cast<std::uint16_t>(format.BlockAlign / format.Channels);

  // Leaves the format chunk, including any extension bytes not read, before the data chunk is
  // looked for.
  if (!handle.Ascend(fmt)) return Fail(handle, kWaveFormatError);
  platform::RiffChunk data;
  data.Id = kDataId;
  if (!handle.Descend(data, &riff, platform::RiffFind::Chunk)) return Fail(handle, kWaveFormatError);
  // A data size that runs past the end of the file is a damaged file; reading on would
  // deliver whatever the short reads leave, so it is refused here as a whole.
  const std::int64_t file_size = handle.Size();
  // A negative size means the length could not be found. It is refused like an overlong chunk.
  if (file_size < 0 || data.DataEnd() > file_size) return Fail(handle, kWaveFormatError);
  desc.DataSize = data.Size;
  desc.DataOffset = data.DataOffset;

  if (load_data) {
    try {
      // The data chunk can claim up to 4 GiB, so the allocation may fail. That failure is reported
      // as its own code.
      desc.Data.resize(desc.DataSize);
    } catch (const std::bad_alloc&) {
      return Fail(handle, kWaveNoMemory);
    }
    // Seeks to the recorded offset, so the read starts at the first data byte whatever position
    // the size query or descent left.
    if (handle.Seek(desc.DataOffset) != desc.DataOffset ||
        handle.Read(desc.Data.data(), desc.DataSize) != static_cast<std::int64_t>(desc.DataSize)) {
      // A partial buffer is dropped, so a non-empty Data always means the whole chunk was loaded.
      desc.Data.clear();
      return Fail(handle, kWaveReadError);
    }
  }
  // When the data was loaded, a handle left open is at the end of the data chunk.
  if (close_after) handle.Close();
  return 0;
}

std::int32_t CreateWaveFile(const std::string& file_name, platform::RiffFile& handle, std::uint16_t channels,
                            std::int32_t rate, std::uint16_t bytes_per_sample, bool close_after) {
  // Checked before the open, so a refused layout leaves no file behind.
  if (!SupportedLayout(channels, bytes_per_sample)) return kWaveFormatError;
  if (!handle.Open(file_name, platform::RiffFile::Mode::Create)) return kWaveOpenError;
  // The sizes stay zero until UpdateWaveHeader patches them.
  const std::vector<std::uint8_t> header = WaveHeaderBytes(channels, rate, bytes_per_sample);
  if (handle.Write(header.data(), kWaveHeaderSize) != kWaveHeaderSize) return Fail(handle, kWaveWriteError);
  // A buffered header write may fail only when the file is closed, so a failed close is reported
  // as a write error.
  if (close_after && !handle.Close()) return kWaveWriteError;
  return 0;
}

std::int32_t UpdateWaveHeader(platform::RiffFile& handle, std::uint32_t data_bytes) {
  // The writer may go on writing after a patch, so the position comes back where it was.
  const std::int64_t here = handle.Tell();
  if (here < 0) return kWaveOpenError;
  std::uint8_t size[4];
  Put32(size, data_bytes + 36);
  // Offsets 4 and 40 are the two size fields of the header that WaveHeaderBytes lays out. The
  // patch fits files created by CreateWaveFile.
  if (handle.Seek(4) != 4) return kWaveOpenError;
  if (handle.Write(size, 4) != 4) return kWaveWriteError;
  Put32(size, data_bytes);
  if (handle.Seek(40) != 40) return kWaveOpenError;
  if (handle.Write(size, 4) != 4) return kWaveWriteError;
  // Returns the file to the writer's position, so the next data is appended after what was already
  // written.
  if (handle.Seek(here) != here) return kWaveOpenError;
  // Errors of buffered writes (a full disk) show only when the buffer goes out.
  if (!handle.Flush()) return kWaveWriteError;
  return 0;
}

std::int32_t CloseWaveFile(platform::RiffFile& handle) { return handle.Close() ? 0 : kWaveCloseError; }

std::int64_t SeekWaveFile(platform::RiffFile& handle, const TWaveDescriptor& desc, std::int64_t pos,
                          std::uint8_t unit) {
  // Positions before the start of the file, such as data bytes below -DataOffset, give a negative
  // offset and are refused.
  const std::int64_t offset = WaveToBytes(desc, pos, unit);
  if (offset < 0) return kWaveSeekError;
  const std::int64_t result = handle.Seek(offset);
  // A seek that lands anywhere else is reported as an error, not as the offset reached.
  return result == offset ? result : kWaveSeekError;
}

std::int64_t ReadWaveFile(platform::RiffFile& handle, const TWaveDescriptor& desc, void* dest, std::int64_t amount,
                          std::int64_t& got, std::uint8_t unit) {
  got = 0;
  // The length leaves out DataOffset. For example, 2 frames of 16-bit stereo is 8 bytes.
  const std::int64_t bytes = WaveLengthToBytes(desc, amount, unit);
  if (bytes < 0) return kWaveReadError;
  const std::int64_t read = handle.Read(dest, bytes);
  if (read < 0) return kWaveReadError;
  // The bytes actually read are converted back to the unit, so a short read reports a smaller Got.
  // In milliseconds the value is rounded.
  got = read > 0 ? WaveBytesToLength(desc, read, unit) : 0;
  return read;
}

std::int64_t WriteWaveFile(platform::RiffFile& handle, const void* buffer, std::int64_t bytes) {
  const std::int64_t written = handle.Write(buffer, bytes);
  // A short write gives only the error code, and the count that was written is lost.
  return written == bytes ? written : kWaveWriteError;
}

std::int32_t WaveBytesToSamples(const std::uint8_t* raw, std::int16_t* left, std::int16_t* right,
                                std::int32_t raw_bytes, const TWaveDescriptor& desc) {
  const std::int32_t frame = desc.FrameSize();
  // A descriptor with no format has a frame size of 0, which gives no samples.
  if (frame < 1 || raw_bytes <= 0) return 0;
  const bool two_channels = desc.Channels >= 2;
  const bool eight_bits = desc.BitsPerSample == 8;
  std::int32_t k = 0;
  // Only whole frames: a trailing partial frame (an odd-sized data chunk) is not a sample.
  for (std::int32_t offset = 0; offset <= raw_bytes - frame; offset += frame, ++k) {
    const std::uint8_t* f = raw + offset;
    if (eight_bits) {
      // Unsigned 8-bit samples are centred on 128. So 0 -> -32768, 128 -> 0 and 255 -> 32512.
      left[k] = static_cast<std::int16_t>((f[0] - 128) * 256);
      // A mono file never writes Right. A stereo file with Right null keeps only channel 0.
      if (right && two_channels) right[k] = static_cast<std::int16_t>((f[1] - 128) * 256);
    } else {
      // The unsigned value cast to int16 reads back as two's complement, so 0xFFFF becomes -1.
      left[k] = static_cast<std::int16_t>(Get16(f));
      if (right && two_channels) right[k] = static_cast<std::int16_t>(Get16(f + 2));
    }
  }
  // Two output bytes per frame and channel. For example, 10 raw bytes of 16-bit stereo make 2
  // frames, the last 2 bytes are dropped, and the result is 4.
  return k * 2;
}

std::int32_t SamplesToWaveBytes(const std::int16_t* left, const std::int16_t* right, std::uint8_t* raw,
                                std::int32_t sample_bytes, const TWaveDescriptor& desc) {
  const std::int32_t frame = desc.FrameSize();
  if (frame < 1 || sample_bytes <= 0) return 0;
  if (!right) right = left;
  const bool two_channels = desc.Channels >= 2;
  const bool eight_bits = desc.BitsPerSample == 8;
  std::int32_t produced = 0;
  // Each channel gives sample_bytes / 2 samples, and an odd trailing byte is ignored. For example,
  // 8 bytes of input to 8-bit stereo make 4 frames and 8 raw bytes.
  for (std::int32_t k = 0; k < sample_bytes / 2; ++k, produced += frame) {
    std::uint8_t* f = raw + produced;
    if (eight_bits) {
      // The signed high byte, offset to unsigned: -32768 -> 0, 0 -> 128, 32767 -> 255.
      f[0] = static_cast<std::uint8_t>((left[k] >> 8) + 128);
      if (two_channels) f[1] = static_cast<std::uint8_t>((right[k] >> 8) + 128);
    } else {
      Put16(f, static_cast<std::uint16_t>(left[k]));
      if (two_channels) Put16(f + 2, static_cast<std::uint16_t>(right[k]));
    }
  }
  // The result is the number of frames times the frame size.
  return produced;
}

std::int64_t AlignToFrame(const TWaveDescriptor& desc, std::int64_t bytes) {
  const std::int64_t frame = desc.FrameSize();
  // A frame of one byte (8-bit mono), or a missing format, needs no alignment.
  if (frame <= 1) return bytes;
  const std::int64_t rest = bytes % frame;
  // Rounds up to the next whole frame. For example, 265 bytes with 4-byte frames becomes 268.
  return rest == 0 ? bytes : bytes + (frame - rest);
}

std::int64_t WaveToBytes(const TWaveDescriptor& desc, std::int64_t pos, std::uint8_t unit) {
  const std::int64_t frame = desc.FrameSize();
  switch (unit) {
    case kWaveUnitFileBytes: return pos;
    case kWaveUnitDataBytes: return pos + desc.DataOffset;
    // For example, frame 10 of 16-bit stereo is 40 bytes past the data start, so offset 84 when
    // the header is 44 bytes.
    case kWaveUnitFrames: return pos * frame + desc.DataOffset;
    case kWaveUnitMs: {
      // Milliseconds times the bytes per second divided by 1000. For example, 3 ms at 22050 Hz
      // with 4-byte frames is 264.6 bytes, rounded to 265 and aligned to 268.
      const double bytes = static_cast<double>(pos) * static_cast<double>(frame) * (desc.SampleRate / 1000.0);
      return AlignToFrame(desc, sf6::RoundToInt64(bytes)) + desc.DataOffset;
    }
    // An unknown unit gives offset 0, which SeekWaveFile accepts as the start of the file.
    default: return 0;
  }
}

std::int64_t WaveFromBytes(const TWaveDescriptor& desc, std::int64_t offset, std::uint8_t unit) {
  const std::int64_t frame = desc.FrameSize();
  switch (unit) {
    case kWaveUnitFileBytes: return offset;
    case kWaveUnitDataBytes: return offset - desc.DataOffset;
    case kWaveUnitFrames: return frame == 0 ? 0 : (offset - desc.DataOffset) / frame;
    case kWaveUnitMs:
      // Without a rate or a frame size there is no time scale, so the result is 0.
      if (desc.BytesPerSample < 1 || desc.SampleRate < 1 || frame == 0) return 0;
      // For example, offset 176444 with data at 44, 4-byte frames and 44100 Hz is 44100 frames,
      // which is 1000 ms.
      return sf6::RoundToInt64(static_cast<double>(offset - desc.DataOffset) / static_cast<double>(frame) *
                               (1000.0 / desc.SampleRate));
    default: return 0;
  }
}

std::int64_t WaveLengthToBytes(const TWaveDescriptor& desc, std::int64_t length, std::uint8_t unit) {
  // A length has no header in it, so the DataOffset that WaveToBytes adds is taken off again.
  return unit == kWaveUnitFileBytes ? length : WaveToBytes(desc, length, unit) - desc.DataOffset;
}

std::int64_t WaveBytesToLength(const TWaveDescriptor& desc, std::int64_t bytes, std::uint8_t unit) {
  // Adds DataOffset only to cancel the subtraction in WaveFromBytes, so bytes are read as a
  // length.
  return unit == kWaveUnitFileBytes ? bytes : WaveFromBytes(desc, bytes + desc.DataOffset, unit);
}
