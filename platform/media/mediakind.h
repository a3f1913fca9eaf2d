#pragma once
// MediaKind, MediaKindChoice, WavSound: what both media backends agree on, which device a type name
// or a file stands for, what each device can do, and the WAV files that wave-audio devices read,
// record into and save.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/mediadevice.h"

namespace platform {

enum class MediaKind {
  WaveAudio,  // WAV files: play, record, save
  Sound,      // other sound files: play only
  Video,      // video files: play, shown in a display
};

// The device a type name (any letter case) or, for an empty name, the file's extension stands
// for. An error code when there is none here: kInvalidDeviceName for a type or an extension no
// device takes.
struct MediaKindChoice {
  std::optional<MediaKind> kind;
  MediaError error = media_error::kNone;
};
MediaKindChoice ChooseMediaKind(std::string_view device_type, std::string_view file);

// kOutOfRange when a play or record command's stretch does not fit a sound of this length: it
// starts after the end or ends before its start; a play also may not end after the sound's end.
MediaError CheckMediaRange(std::uint32_t length, std::uint32_t from, std::optional<std::uint32_t> to, bool record);

// The answer of a capability question for a device of this kind.
std::uint32_t MediaCapsAnswer(MediaKind kind, MediaCapsItem item);

// PCM WAV files.
struct WavSound {
  std::uint32_t rate = 22050;
  std::uint16_t channels = 1;
  std::uint16_t bits = 16;
  std::vector<std::uint8_t> data;  // the sample bytes, interleaved

  std::uint32_t BytesPerFrame() const { return static_cast<std::uint32_t>(channels) * (bits / 8u); }
  std::uint64_t Frames() const { return BytesPerFrame() == 0 ? 0 : data.size() / BytesPerFrame(); }
  // Whole milliseconds, rounded down.
  std::uint32_t LengthMs() const;
  // The byte offset of a millisecond, on a frame boundary, at most the data's size.
  std::size_t ByteOffset(std::uint32_t milliseconds) const;
};
// Reads a PCM WAV file (8 or 16 bits, 1 or 2 channels); nothing when it is missing or not one.
// An empty data part is a valid sound of length 0.
std::optional<WavSound> ReadWavSound(const std::string& native_path);
// Writes the sound with a 44-byte header. The file is replaced as a whole (AtomicFile): a write
// that fails, on a full disk for one, leaves what the file held before. SaveWavSound raises
// FileReplaceError, which names the file and the system's reason; WriteWavSound answers false.
void SaveWavSound(const std::string& native_path, const WavSound& sound);
bool WriteWavSound(const std::string& native_path, const WavSound& sound);

}  // namespace platform
