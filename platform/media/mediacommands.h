#pragma once
// MediaDeviceState, MediaCommands: what an open media device is to every backend
// (MediaDeviceState), and the commands that every backend carries out alike (MediaCommands). A
// backend keeps its devices here (its own device type extends MediaDeviceState) and fills in what
// it does its own way: how a device halts and where it stands while it runs, how a notification
// reaches the message loop, and what a video display needs. The null device also hears of every
// command as it arrives (its log) and may put a failure in a command's place; the GStreamer backend
// leaves those hooks empty.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/files/atomicfile.h"
#include "platform/files/textcodec.h"
#include "platform/media/mediadevice.h"
#include "platform/media/mediakind.h"

namespace platform {

struct MediaDeviceState {
  MediaDeviceId id = 0;
  MediaKind kind = MediaKind::WaveAudio;
  std::string element;
  MediaNotifyHandler notify;
  WavSound sound;                  // wave audio: its format, and the sound with what was recorded
  std::uint32_t other_length = 0;  // other kinds: their length
  enum class Mode { Stopped, Playing, Recording } mode = Mode::Stopped;
  std::uint32_t position = 0;
  std::uint32_t run_from = 0;  // where the running command started
  std::uint32_t run_to = 0;    // where it ends
  bool notify_owed = false;
  // Video.
  Control* display = nullptr;
  Rect destination;

  std::uint32_t Length() const { return kind == MediaKind::WaveAudio ? sound.LengthMs() : other_length; }
  // What a recording took replaces the sound from the recording's start on; a partial frame at
  // the end is dropped.
  void KeepRecorded(std::vector<std::uint8_t> bytes);
};

// The device a request opens, before its file is looked at: its kind, file and handler; an error
// code when no device here takes the type or the file's extension.
MediaError ChooseMediaDevice(const MediaOpenRequest& request, MediaDeviceState& device);
// Checks the device's file and reads a wave-audio device's sound from it. Only a wave-audio
// device opens without a file.
MediaError ReadMediaElement(MediaDeviceState& device);

// How commands name themselves to a backend that keeps a record of them.
std::string MediaCapsName(MediaCapsItem item);
std::string MediaRectText(const Rect& rect);

template <class Device>
class MediaCommands : public MediaSystem {
  static_assert(std::is_base_of_v<MediaDeviceState, Device>);

 public:
  MediaError Close(MediaDeviceId id, const MediaFlags& flags) final;
  MediaError Stop(MediaDeviceId id, const MediaFlags& flags) final;
  MediaError SeekToStart(MediaDeviceId id, const MediaFlags& flags) final;
  MediaError Save(MediaDeviceId id, const std::string& path, const MediaFlags& flags) final;
  MediaError SetTimeFormat(MediaDeviceId id, std::uint32_t format, const MediaFlags& flags) final;
  MediaError Status(MediaDeviceId id, MediaStatusItem item, const MediaFlags& flags, std::uint32_t& answer) final;
  MediaError DeviceCaps(MediaDeviceId id, MediaCapsItem item, const MediaFlags& flags, std::uint32_t& answer) final;
  MediaError Where(MediaDeviceId id, MediaRectKind kind, const MediaFlags& flags, Rect& answer) final;
  MediaError Window(MediaDeviceId id, Control* display, const MediaFlags& flags) final;
  MediaError Put(MediaDeviceId id, const Rect& destination, const MediaFlags& flags) final;

 protected:
  using DeviceMap = std::map<MediaDeviceId, std::unique_ptr<Device>>;

  // A command arrives (the device id and its arguments, each with a space before it).
  virtual void Received(std::string_view /*command*/, MediaDeviceId /*id*/, const std::string& /*arguments*/,
                        const MediaFlags& /*flags*/) {}
  // A failure that takes the command's place, used up; kNone lets the command run.
  virtual MediaError Injected(std::string_view /*command*/) { return media_error::kNone; }
  // Where a device stands now; it may run.
  virtual std::uint32_t PositionNow(Device& device) = 0;
  // Brings a running device to a halt where it is; a recording keeps what it took.
  virtual void Halt(Device& device) = 0;
  // Hands a notification to the message loop, to reach the handler later on the GUI thread.
  virtual void Post(const MediaNotifyHandler& handler, MediaNotify result) = 0;
  // A device that is closed lets go of what it holds, just before it is gone.
  virtual void Released(Device& /*device*/) {}
  // The natural size of a video.
  virtual MediaError VideoSize(Device& device, Rect& answer) = 0;
  // A video is given its display (the device's display, null for none).
  virtual MediaError ShowVideo(Device& device) = 0;
  // A video is placed at the device's destination.
  virtual void MoveVideo(Device& /*device*/) {}

  // Every command on an open device starts here: the backend hears of it, the device is looked
  // up and a failure put in its place is taken.
  MediaError Begin(std::string_view command, MediaDeviceId id, const std::string& arguments, const MediaFlags& flags,
                   Device*& device);
  Device* Find(MediaDeviceId id) {
    const auto found = devices_.find(id);
    return found == devices_.end() ? nullptr : found->second.get();
  }
  const Device* Find(MediaDeviceId id) const {
    const auto found = devices_.find(id);
    return found == devices_.end() ? nullptr : found->second.get();
  }
  const DeviceMap& Devices() const { return devices_; }
  // An id that no open device has.
  MediaDeviceId NextId();
  // The device, with its id set, joins the open ones; a waiting command with notify reports
  // success afterwards.
  MediaError Opened(std::unique_ptr<Device> device, const MediaFlags& flags, MediaDeviceId& id);
  // The notification owed for the running command, when one is owed, becomes `how`.
  void Settle(Device& device, MediaNotify how) {
    if (!device.notify_owed) return;
    device.notify_owed = false;
    Post(device.notify, how);
  }
  // A waiting command with notify reports success afterwards.
  void NotifyDone(Device& device, const MediaFlags& flags) {
    if (flags.notify) Post(device.notify, MediaNotify::Successful);
  }

 private:
  DeviceMap devices_;
  MediaDeviceId last_id_ = 0;
};

template <class Device>
MediaError MediaCommands<Device>::Begin(std::string_view command, MediaDeviceId id, const std::string& arguments,
                                        const MediaFlags& flags, Device*& device) {
  Received(command, id, arguments, flags);
  device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  return Injected(command);
}

template <class Device>
MediaDeviceId MediaCommands<Device>::NextId() {
  do {
    ++last_id_;
  } while (last_id_ == 0 || devices_.count(last_id_) != 0);
  return last_id_;
}

template <class Device>
MediaError MediaCommands<Device>::Opened(std::unique_ptr<Device> device, const MediaFlags& flags, MediaDeviceId& id) {
  id = device->id;
  Device& opened = *device;
  devices_.emplace(id, std::move(device));
  NotifyDone(opened, flags);
  return media_error::kNone;
}

template <class Device>
MediaError MediaCommands<Device>::Close(MediaDeviceId id, const MediaFlags& flags) {
  Received("close", id, {}, flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  // A failing close still frees its device: the id is free afterwards whatever the answer.
  const MediaError injected = Injected("close");
  Halt(*device);
  Settle(*device, MediaNotify::Aborted);
  NotifyDone(*device, flags);
  Released(*device);
  devices_.erase(id);
  return injected;
}

template <class Device>
MediaError MediaCommands<Device>::Stop(MediaDeviceId id, const MediaFlags& flags) {
  Device* device = nullptr;
  if (const MediaError error = Begin("stop", id, {}, flags, device)) return error;
  Halt(*device);
  Settle(*device, MediaNotify::Aborted);
  NotifyDone(*device, flags);
  return media_error::kNone;
}

template <class Device>
MediaError MediaCommands<Device>::SeekToStart(MediaDeviceId id, const MediaFlags& flags) {
  Device* device = nullptr;
  if (const MediaError error = Begin("seek", id, " start", flags, device)) return error;
  Halt(*device);
  Settle(*device, MediaNotify::Aborted);
  device->position = 0;
  NotifyDone(*device, flags);
  return media_error::kNone;
}

template <class Device>
MediaError MediaCommands<Device>::Save(MediaDeviceId id, const std::string& path, const MediaFlags& flags) {
  Device* device = nullptr;
  if (const MediaError error = Begin("save", id, " " + path, flags, device)) return error;
  if (device->kind != MediaKind::WaveAudio) return media_error::kUnsupportedFunction;
  // A recording that runs ends here, so that the file holds all it took.
  if (device->mode == MediaDeviceState::Mode::Recording) Halt(*device);
  try {
    SaveWavSound(path, device->sound);
  } catch (const FileReplaceError& error) {
    SetFailure(Utf8ToCp1251(error.what()));
    return media_error::kFileNotSaved;
  }
  NotifyDone(*device, flags);
  return media_error::kNone;
}

template <class Device>
MediaError MediaCommands<Device>::SetTimeFormat(MediaDeviceId id, std::uint32_t format, const MediaFlags& flags) {
  Device* device = nullptr;
  if (const MediaError error = Begin("timeformat", id, " " + std::to_string(format), flags, device)) return error;
  if (format != kMediaTimeMilliseconds) return media_error::kOutOfRange;
  NotifyDone(*device, flags);
  return media_error::kNone;
}

template <class Device>
MediaError MediaCommands<Device>::Status(MediaDeviceId id, MediaStatusItem item, const MediaFlags& flags,
                                         std::uint32_t& answer) {
  Device* device = nullptr;
  const std::string arguments = item == MediaStatusItem::Length ? " length" : " position";
  if (const MediaError error = Begin("status", id, arguments, flags, device)) return error;
  const std::uint32_t position = PositionNow(*device);
  // A recording past the old end makes the sound longer while it runs.
  answer = item == MediaStatusItem::Length ? std::max(device->Length(), position) : position;
  return media_error::kNone;
}

template <class Device>
MediaError MediaCommands<Device>::DeviceCaps(MediaDeviceId id, MediaCapsItem item, const MediaFlags& flags,
                                             std::uint32_t& answer) {
  Device* device = nullptr;
  if (const MediaError error = Begin("caps", id, " " + MediaCapsName(item), flags, device)) return error;
  answer = MediaCapsAnswer(device->kind, item);
  return media_error::kNone;
}

template <class Device>
MediaError MediaCommands<Device>::Where(MediaDeviceId id, MediaRectKind kind, const MediaFlags& flags, Rect& answer) {
  Device* device = nullptr;
  const std::string arguments = kind == MediaRectKind::Source ? " source" : " destination";
  if (const MediaError error = Begin("where", id, arguments, flags, device)) return error;
  if (device->kind != MediaKind::Video) return media_error::kUnsupportedFunction;
  if (kind == MediaRectKind::Source) return VideoSize(*device, answer);
  answer = device->destination;
  return media_error::kNone;
}

template <class Device>
MediaError MediaCommands<Device>::Window(MediaDeviceId id, Control* display, const MediaFlags& flags) {
  Device* device = nullptr;
  const std::string arguments = " display=" + (display == nullptr ? std::string("-") : display->Name());
  if (const MediaError error = Begin("window", id, arguments, flags, device)) return error;
  if (device->kind != MediaKind::Video) return media_error::kUnsupportedFunction;
  device->display = display;
  return ShowVideo(*device);
}

template <class Device>
MediaError MediaCommands<Device>::Put(MediaDeviceId id, const Rect& destination, const MediaFlags& flags) {
  Device* device = nullptr;
  if (const MediaError error = Begin("put", id, " " + MediaRectText(destination), flags, device)) return error;
  if (device->kind != MediaKind::Video) return media_error::kUnsupportedFunction;
  device->destination = destination;
  MoveVideo(*device);
  return media_error::kNone;
}

}  // namespace platform
