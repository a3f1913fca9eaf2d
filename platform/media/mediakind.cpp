// MediaKind, WavSound: which device a type name or a file stands for, and WAV sounds in memory.
#include "platform/media/mediakind.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/files/atomicfile.h"

namespace platform {
namespace {

// Each byte goes through unsigned char because tolower needs a value an unsigned char can hold; a
// plain char above 127 would arrive negative.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Only the part after the last dot counts, and only when that dot comes after the last '/'. So
// "dir.v2/file" gives "", "Song.MP3" gives "mp3" and "a.tar.gz" gives "gz". No other character is
// taken as a folder separator.
std::string Extension(std::string_view file) {
  const auto slash = file.find_last_of('/');
  const auto dot = file.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return Lower(file.substr(dot + 1));
}

constexpr std::array<std::string_view, 12> kVideoExtensions = {"avi", "mpg", "mpeg", "mp4",  "m4v", "wmv",
                                                               "asf", "mov", "mkv",  "webm", "ogv", "flv"};
constexpr std::array<std::string_view, 8> kSoundExtensions = {"mp3", "ogg", "oga", "opus", "flac", "m4a", "aac", "wma"};

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// bytes[3] is widened to 32 bits before it is shifted by 24, so the top bit never passes through a
// signed int; the lower three shifts fit in an int as they are.
std::uint32_t Le32(const std::uint8_t* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

void PutLe32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void PutLe16(std::uint8_t* bytes, std::uint16_t value) {
  bytes[0] = static_cast<std::uint8_t>(value);
  bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// With length 5000, from 6000 is refused, and from 1000 to 7000 is refused for a play but allowed
// for a record, which may run past the current end. from equal to the length passes.
MediaError CheckMediaRange(std::uint32_t length, std::uint32_t from, std::optional<std::uint32_t> to, bool record) {
  if (from > length) return media_error::kOutOfRange;
  if (to && (*to < from || (!record && *to > length))) return media_error::kOutOfRange;
  return media_error::kNone;
}

// A non-empty type name decides on its own, and an unknown one is refused even when the file's
// extension would be known. Only an empty name falls through to the extension, and "mpegvideo" is
// taken as video too.
MediaKindChoice ChooseMediaKind(std::string_view device_type, std::string_view file) {
  const std::string type = Lower(device_type);
  if (type == "waveaudio") return {MediaKind::WaveAudio, media_error::kNone};
  if (type == "avivideo" || type == "digitalvideo" || type == "mpegvideo")
    return {MediaKind::Video, media_error::kNone};
  if (!type.empty()) return {std::nullopt, media_error::kInvalidDeviceName};
  const std::string extension = Extension(file);
  if (extension == "wav") return {MediaKind::WaveAudio, media_error::kNone};
  if (Contains(kVideoExtensions, extension)) return {MediaKind::Video, media_error::kNone};
  if (Contains(kSoundExtensions, extension)) return {MediaKind::Sound, media_error::kNone};
  return {std::nullopt, media_error::kInvalidDeviceName};
}

// Play, audio and files are answered 1 for every kind, record and save only for WaveAudio, and
// video only for Video. A value outside these cases falls through to 0.
std::uint32_t MediaCapsAnswer(MediaKind kind, MediaCapsItem item) {
  switch (item) {
    case MediaCapsItem::CanPlay:
    case MediaCapsItem::HasAudio:
    case MediaCapsItem::UsesFiles: return 1;
    case MediaCapsItem::CanRecord:
    case MediaCapsItem::CanSave: return kind == MediaKind::WaveAudio ? 1 : 0;
    case MediaCapsItem::HasVideo: return kind == MediaKind::Video ? 1 : 0;
    case MediaCapsItem::CanEject: return 0;
    case MediaCapsItem::DeviceType:
      switch (kind) {
        case MediaKind::WaveAudio: return media_device_type::kWaveAudio;
        case MediaKind::Video: return media_device_type::kDigitalVideo;
        case MediaKind::Sound: return media_device_type::kOther;
      }
  }
  return 0;
}

// Rate 0 returns 0 to keep the division away from zero. The division is done in 64 bits and rounds
// down, so 22050 frames at 22050 Hz give 1000 and 100 frames give 4.
std::uint32_t WavSound::LengthMs() const {
  if (rate == 0) return 0;
  return static_cast<std::uint32_t>(Frames() * 1000 / rate);
}

// The offset is frame × bytes per frame, capped at the last whole frame held. For example, 500 ms
// of 16-bit stereo at 44100 Hz is frame 22050, which is byte 88200. max(1u, …) keeps the cap's
// division away from zero when the sound has no bytes per frame.
std::size_t WavSound::ByteOffset(std::uint32_t milliseconds) const {
  const std::uint64_t frame = static_cast<std::uint64_t>(milliseconds) * rate / 1000;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>(frame * BytesPerFrame(), data.size() / std::max(1u, BytesPerFrame()) * BytesPerFrame()));
}

// The reader walks the chunks after the 12-byte RIFF/WAVE head until it reaches "data", which must
// come after "fmt ". Each chunk's size is padded to an even byte count.
std::optional<WavSound> ReadWavSound(const std::string& native_path) {
  std::ifstream in(native_path, std::ios::binary);
  if (!in) return std::nullopt;
  std::uint8_t head[12];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  if (std::string_view(reinterpret_cast<char*>(head), 4) != "RIFF" ||
      std::string_view(reinterpret_cast<char*>(head) + 8, 4) != "WAVE") {
    return std::nullopt;
  }
  WavSound sound;
  bool have_format = false;
  for (;;) {
    std::uint8_t chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return std::nullopt;
    const std::string_view id(reinterpret_cast<char*>(chunk), 4);
    const std::uint32_t size = Le32(chunk + 4);
    if (id == "fmt ") {
      if (size < 16) return std::nullopt;
      std::uint8_t format[16];
      if (!in.read(reinterpret_cast<char*>(format), sizeof format)) return std::nullopt;
      if (Le16(format) != 1) return std::nullopt;  // PCM only
      sound.channels = Le16(format + 2);
      sound.rate = Le32(format + 4);
      sound.bits = Le16(format + 14);
      // Any other sample layout gives no sound, so later code can rely on 1 or 2 channels, 8 or 16
      // bits and a non-zero rate.
      if ((sound.bits != 8 && sound.bits != 16) || sound.channels < 1 || sound.channels > 2 || sound.rate == 0) {
        return std::nullopt;
      }
      have_format = true;
      // This skips the extra bytes of a longer format chunk and its pad byte. A size of 18 skips 2
      // bytes, and a size of 17 skips 2.
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (id == "data") {
      if (!have_format) return std::nullopt;
      // A header that promises more than the file holds gives what is there.
      const auto start = in.tellg();
      in.seekg(0, std::ios::end);
      const auto available = static_cast<std::uint64_t>(in.tellg() - start);
      in.seekg(start);
      const std::uint64_t count = std::min<std::uint64_t>(size, available);
      // The sound is cut to whole frames: 1001 bytes at 4 bytes per frame keep 1000. BytesPerFrame
      // cannot be 0 here because the format check has passed.
      sound.data.resize(static_cast<std::size_t>(count / sound.BytesPerFrame() * sound.BytesPerFrame()));
      if (!sound.data.empty() &&
          !in.read(reinterpret_cast<char*>(sound.data.data()), static_cast<std::streamsize>(sound.data.size()))) {
        return std::nullopt;
      }
      return sound;
    } else {
      // Chunks the reader does not use are skipped along with their pad byte.
      in.seekg(size + (size & 1), std::ios::cur);
    }
    // A failed read or seek in a skipped or format chunk ends the walk with no sound, which also
    // covers a file that ends before any data chunk.
    if (!in) return std::nullopt;
  }
}

// The RIFF size is 36 plus the data size, which is the file's size less 8. The byte rate is the
// rate × bytes per frame, and the block size is the bytes per frame.
void SaveWavSound(const std::string& native_path, const WavSound& sound) {
  std::uint8_t head[44];
  // copy_n takes 4 characters, which leaves out the literal's terminating zero.
  std::copy_n("RIFF", 4, head);
  PutLe32(head + 4, static_cast<std::uint32_t>(36 + sound.data.size()));
  std::copy_n("WAVEfmt ", 8, head + 8);
  PutLe32(head + 16, 16);
  PutLe16(head + 20, 1);
  PutLe16(head + 22, sound.channels);
  PutLe32(head + 24, sound.rate);
  PutLe32(head + 28, sound.rate * sound.BytesPerFrame());
  PutLe16(head + 32, static_cast<std::uint16_t>(sound.BytesPerFrame()));
  PutLe16(head + 34, sound.bits);
  std::copy_n("data", 4, head + 36);
  PutLe32(head + 40, static_cast<std::uint32_t>(sound.data.size()));
  std::string content(reinterpret_cast<const char*>(head), sizeof head);
  content.append(reinterpret_cast<const char*>(sound.data.data()), sound.data.size());
  // FileReplaceError from here is not caught, so it leaves SaveWavSound as it is.
  ReplaceFileContent(native_path, content);
}

// Only FileReplaceError is turned into false; any other exception still propagates.
bool WriteWavSound(const std::string& native_path, const WavSound& sound) {
  try {
    SaveWavSound(native_path, sound);
    return true;
  } catch (const FileReplaceError&) {
    return false;
  }
}

}  // namespace platform
