// ChooseMediaDevice, ReadMediaElement, MediaCapsName, MediaRectText: the commands every media
// backend carries out alike, and the helpers around them.
#include "platform/media/mediacommands.h"

#include <filesystem>
#include <system_error>

namespace platform {

// The bytes are cut to whole frames, e.g. 10 bytes at 4 bytes a frame keep 8, and then replace the
// sound from the byte offset of run_from on, old sound past that point included. The max with 1
// keeps a format without frame size from dividing by zero.
void MediaDeviceState::KeepRecorded(std::vector<std::uint8_t> bytes) {
  const std::uint32_t frame = std::max(1u, sound.BytesPerFrame());
  bytes.resize(bytes.size() / frame * frame);
  sound.data.resize(sound.ByteOffset(run_from));
  sound.data.insert(sound.data.end(), bytes.begin(), bytes.end());
}

MediaError ChooseMediaDevice(const MediaOpenRequest& request, MediaDeviceState& device) {
  // A request without an element leaves the element empty, which ReadMediaElement takes as a new
  // recording.
  device.element = request.element.value_or("");
  const MediaKindChoice choice = ChooseMediaKind(request.device_type, device.element);
  if (!choice.kind) return choice.error;
  device.kind = *choice.kind;
  device.notify = request.notify;
  return media_error::kNone;
}

MediaError ReadMediaElement(MediaDeviceState& device) {
  if (device.element.empty()) {
    // A new recording starts from nothing; only wave audio records.
    return device.kind == MediaKind::WaveAudio ? media_error::kNone : media_error::kFileNotFound;
  }
  std::error_code error;
  // The error_code form does not throw; a missing path or a directory both give kFileNotFound.
  // Files of other kinds are only checked to exist.
  if (!std::filesystem::is_regular_file(device.element, error)) return media_error::kFileNotFound;
  if (device.kind == MediaKind::WaveAudio) {
    auto sound = ReadWavSound(device.element);
    if (!sound) return media_error::kCannotPlayFile;
    device.sound = std::move(*sound);
  }
  return media_error::kNone;
}

std::string MediaCapsName(MediaCapsItem item) {
  switch (item) {
    case MediaCapsItem::CanRecord: return "can-record";
    case MediaCapsItem::HasAudio: return "has-audio";
    case MediaCapsItem::HasVideo: return "has-video";
    case MediaCapsItem::DeviceType: return "device-type";
    case MediaCapsItem::UsesFiles: return "uses-files";
    case MediaCapsItem::CanEject: return "can-eject";
    case MediaCapsItem::CanPlay: return "can-play";
    case MediaCapsItem::CanSave: return "can-save";
  }
  // An item outside the cases is named by its number, e.g. "item-42".
  return "item-" + std::to_string(static_cast<std::uint32_t>(item));
}

// Left, top, width and height joined by commas, e.g. "0,0,320,240".
std::string MediaRectText(const Rect& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.width) + "," +
         std::to_string(rect.height);
}

}  // namespace platform
