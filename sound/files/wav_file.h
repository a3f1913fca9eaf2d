#pragma once
// TWaveDescriptor, TWaveFormat, EWaveFileError and its kinds, OpenWaveFile, CreateWaveFile and
// the other plain routines over RIFF/WAVE PCM files: open and check, create with the fixed
// 44-byte header, patch its sizes, seek, read and write in position units, and convert between
// file bytes and 16-bit samples. They report failures as the negative codes below and never
// throw; the buffered readers and writers (wav_buffers.h) turn them into the exceptions declared
// here.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/exception.h"
#include "platform/files/riff.h"

// Result codes: 0 or more is success (for reads, writes and seeks the bytes or the new offset).
inline constexpr std::int32_t kWaveSeekError = -11;
inline constexpr std::int32_t kWaveOpenError = -12;  // also a failed seek while patching the header
inline constexpr std::int32_t kWaveNoMemory = -13;
inline constexpr std::int32_t kWaveCloseError = -14;
// Not a PCM wave file this layer can read or write: no "WAVE" form, "fmt " or "data" chunk,
// a format other than PCM, or a sample layout other than 8 or 16 bits in one or two channels.
inline constexpr std::int32_t kWaveFormatError = -15;
inline constexpr std::int32_t kWaveReadError = -16;
inline constexpr std::int32_t kWaveWriteError = -17;

class EWaveFileError : public Exception {
 public:
  using Exception::Exception;
};
class EOpenWaveError : public EWaveFileError {
 public:
  using EWaveFileError::EWaveFileError;
};
class EReadWaveError : public EWaveFileError {
 public:
  using EWaveFileError::EWaveFileError;
};
class ECreateWaveError : public EWaveFileError {
 public:
  using EWaveFileError::EWaveFileError;
};
class EWriteWaveError : public EWaveFileError {
 public:
  using EWaveFileError::EWaveFileError;
};

// Position units, given with every seek, read length and position conversion.
inline constexpr std::uint8_t kWaveUnitFileBytes = 0;  // bytes from the start of the file
inline constexpr std::uint8_t kWaveUnitDataBytes = 1;  // bytes from the start of the data
inline constexpr std::uint8_t kWaveUnitMs = 2;         // milliseconds
inline constexpr std::uint8_t kWaveUnitFrames = 3;     // sample frames (one sample of every channel)

// The body of the "fmt " chunk as stored (16 bytes, little-endian).
struct TWaveFormat {
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t AvgBytesPerSec = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
};
inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr int kWaveHeaderSize = 44;

struct TWaveDescriptor {
  std::uint32_t DataSize = 0;   // bytes in the "data" chunk
  std::int64_t DataOffset = 0;  // file offset of the first data byte (44 for files written here)
  TWaveFormat Format;
  std::uint16_t Channels = 0;  // copies of the format's fields
  std::uint16_t BitsPerSample = 0;
  std::int32_t SampleRate = 0;
  std::uint16_t BytesPerSample = 0;  // block align div channels
  std::vector<std::uint8_t> Data;    // the whole data chunk when it was loaded

  std::int32_t FrameSize() const { return static_cast<std::int32_t>(BytesPerSample) * Channels; }
};

// The 44 bytes that start every file this layer writes; the sizes stay 36 and 0 until patched.
std::vector<std::uint8_t> WaveHeaderBytes(std::uint16_t channels, std::int32_t rate, std::uint16_t bytes_per_sample,
                                          std::uint32_t data_bytes = 0);

// Opens for reading and checks the format. On success with close_after false the file stays
// open at the start of the data; on any failure, or with close_after, it is closed. A name that
// is no regular file (a folder, a device, a named pipe) gives kWaveOpenError.
std::int32_t OpenWaveFile(const std::string& file_name, platform::RiffFile& handle, TWaveDescriptor& desc,
                          bool load_data, bool close_after);
// Creates (or truncates) the file and writes the 44-byte header: 0, kWaveOpenError,
// kWaveFormatError (a layout other than 8 or 16 bits in one or two channels; no file is made)
// or kWaveWriteError.
std::int32_t CreateWaveFile(const std::string& file_name, platform::RiffFile& handle, std::uint16_t channels,
                            std::int32_t rate, std::uint16_t bytes_per_sample, bool close_after);
// Writes the two size fields for data_bytes of data and hands the file to the system:
// 0, kWaveOpenError (a seek failed) or kWaveWriteError.
std::int32_t UpdateWaveHeader(platform::RiffFile& handle, std::uint32_t data_bytes);
std::int32_t CloseWaveFile(platform::RiffFile& handle);
// Seeks to Pos in Unit: the new file offset or kWaveSeekError.
std::int64_t SeekWaveFile(platform::RiffFile& handle, const TWaveDescriptor& desc, std::int64_t pos, std::uint8_t unit);
// Reads Amount (in Unit) at the current position: the bytes read or kWaveReadError; Got is the
// amount read in Unit.
std::int64_t ReadWaveFile(platform::RiffFile& handle, const TWaveDescriptor& desc, void* dest, std::int64_t amount,
                          std::int64_t& got, std::uint8_t unit);
std::int64_t WriteWaveFile(platform::RiffFile& handle, const void* buffer, std::int64_t bytes);

// File bytes to 16-bit samples, whole frames only: channel 0 into Left and, when Right is
// given, channel 1 into Right. The same array for both leaves channel 1 in it. Result: bytes
// of 16-bit output per channel.
std::int32_t WaveBytesToSamples(const std::uint8_t* raw, std::int16_t* left, std::int16_t* right,
                                std::int32_t raw_bytes, const TWaveDescriptor& desc);
// 16-bit samples (SampleBytes of them per channel) to file frames; without Right, a
// two-channel file gets Left in both channels. Result: raw bytes produced.
std::int32_t SamplesToWaveBytes(const std::int16_t* left, const std::int16_t* right, std::uint8_t* raw,
                                std::int32_t sample_bytes, const TWaveDescriptor& desc);

std::int64_t WaveToBytes(const TWaveDescriptor& desc, std::int64_t pos, std::uint8_t unit);
std::int64_t WaveFromBytes(const TWaveDescriptor& desc, std::int64_t offset, std::uint8_t unit);
std::int64_t WaveLengthToBytes(const TWaveDescriptor& desc, std::int64_t length, std::uint8_t unit);
std::int64_t WaveBytesToLength(const TWaveDescriptor& desc, std::int64_t bytes, std::uint8_t unit);
std::int64_t AlignToFrame(const TWaveDescriptor& desc, std::int64_t bytes);
