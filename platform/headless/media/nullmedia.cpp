#include "platform/headless/media/nullmedia.h"

#include <algorithm>
#include <filesystem>

#include "platform/gui/gui.h"

namespace platform {

struct NullMedia::Device {
  MediaDeviceId id = 0;
  MediaKind kind = MediaKind::WaveAudio;
  std::string element;
  MediaNotifyHandler notify;
  WavSound sound;                  // wave audio: the sound, with what was recorded
  std::uint32_t other_length = 0;  // other kinds: their length
  enum class Mode { Stopped, Playing, Recording } mode = Mode::Stopped;
  std::uint32_t position = 0;
  std::uint32_t run_from = 0;  // where the running command started
  std::uint32_t run_to = 0;    // where it ends (a recording without end: none)
  bool run_open_ended = false;
  std::uint32_t started_tick = 0;
  bool notify_owed = false;
  std::unique_ptr<Timer> end_timer;
  Control* display = nullptr;
  Rect destination;

  std::uint32_t Length() const { return kind == MediaKind::WaveAudio ? sound.LengthMs() : other_length; }
};

namespace {

std::string FlagText(const MediaFlags& flags) {
  std::string text;
  if (flags.notify) text += " notify";
  if (flags.wait) text += " wait";
  if (flags.from) text += " from=" + std::to_string(*flags.from);
  if (flags.to) text += " to=" + std::to_string(*flags.to);
  return text;
}

std::string CapsName(MediaCapsItem item) {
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
  return "item-" + std::to_string(static_cast<std::uint32_t>(item));
}

std::string RectText(const Rect& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.width) + "," +
         std::to_string(rect.height);
}

}  // namespace

NullMedia::NullMedia(NullMediaOptions options) : options_(options) {}

NullMedia::~NullMedia() = default;

NullMedia::Device* NullMedia::Find(MediaDeviceId id) {
  const auto found = devices_.find(id);
  return found == devices_.end() ? nullptr : found->second.get();
}

const NullMedia::Device* NullMedia::Find(MediaDeviceId id) const {
  const auto found = devices_.find(id);
  return found == devices_.end() ? nullptr : found->second.get();
}

Control* NullMedia::DisplayOf(MediaDeviceId id) const {
  const Device* device = Find(id);
  return device == nullptr ? nullptr : device->display;
}

bool NullMedia::Playing(MediaDeviceId id) const {
  const Device* device = Find(id);
  return device != nullptr && device->mode == Device::Mode::Playing;
}

bool NullMedia::Recording(MediaDeviceId id) const {
  const Device* device = Find(id);
  return device != nullptr && device->mode == Device::Mode::Recording;
}

void NullMedia::Write(std::string line, const MediaFlags& flags) { log_.push_back(line + FlagText(flags)); }

MediaError NullMedia::Injected(const std::string& command) {
  const auto found = failures_.find(command);
  if (found == failures_.end()) return media_error::kNone;
  const MediaError error = found->second;
  failures_.erase(found);
  return error;
}

std::uint32_t NullMedia::PositionNow(const Device& device) const {
  if (device.mode == Device::Mode::Stopped) return device.position;
  const std::uint32_t elapsed = Gui().GetClock().TickCount() - device.started_tick;
  const std::uint64_t position = static_cast<std::uint64_t>(device.run_from) + elapsed;
  if (device.run_open_ended) return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, UINT32_MAX));
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, device.run_to));
}

void NullMedia::Halt(Device& device) {
  const std::uint32_t position = PositionNow(device);
  if (device.mode == Device::Mode::Recording) {
    // What was recorded replaces the sound from the start of the recording on.
    WavSound& sound = device.sound;
    const std::size_t begin = sound.ByteOffset(device.run_from);
    const std::uint64_t frames = static_cast<std::uint64_t>(position - device.run_from) * sound.rate / 1000;
    std::vector<std::uint8_t> recorded(static_cast<std::size_t>(frames * sound.BytesPerFrame()), 0);
    if (!record_source_.empty()) {
      const auto source = ReadWavSound(record_source_);
      if (source && source->rate == sound.rate && source->channels == sound.channels && source->bits == sound.bits) {
        std::copy_n(source->data.begin(), std::min(source->data.size(), recorded.size()), recorded.begin());
      } else if (sound.bits == 8) {
        std::fill(recorded.begin(), recorded.end(), 0x80);
      }
    } else if (sound.bits == 8) {
      std::fill(recorded.begin(), recorded.end(), 0x80);
    }
    sound.data.resize(begin);
    sound.data.insert(sound.data.end(), recorded.begin(), recorded.end());
  }
  device.position = position;
  device.mode = Device::Mode::Stopped;
  if (device.end_timer) device.end_timer->SetEnabled(false);
}

void NullMedia::Settle(Device& device, MediaNotify how) {
  if (!device.notify_owed) return;
  device.notify_owed = false;
  Post(device.notify, how);
}

void NullMedia::NotifyDone(Device& device, const MediaFlags& flags) {
  if (flags.notify) Post(device.notify, MediaNotify::Successful);
}

void NullMedia::Post(MediaNotifyHandler handler, MediaNotify result) {
  if (!handler) return;
  posted_.emplace_back(std::move(handler), result);
  if (!post_timer_) {
    post_timer_ = Gui().CreateTimer();
    post_timer_->SetInterval(1);
    post_timer_->OnTimer = [this] { DeliverPosted(); };
  }
  post_timer_->SetEnabled(true);
}

void NullMedia::DeliverPosted() {
  post_timer_->SetEnabled(false);
  auto posted = std::move(posted_);
  posted_.clear();
  for (auto& [handler, result] : posted) handler(result);
}

MediaError NullMedia::Open(const MediaOpenRequest& request, const MediaFlags& flags, MediaDeviceId& id) {
  Write("open type=" + request.device_type + " element=" + request.element.value_or("-"), flags);
  if (const MediaError error = Injected("open")) return error;
  const std::string element = request.element.value_or("");
  const MediaKindChoice choice = ChooseMediaKind(request.device_type, element);
  if (!choice.kind) return choice.error;
  auto device = std::make_unique<Device>();
  device->kind = *choice.kind;
  device->element = element;
  device->notify = request.notify;
  if (!element.empty()) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(element, error)) return media_error::kFileNotFound;
    if (device->kind == MediaKind::WaveAudio) {
      auto sound = ReadWavSound(element);
      if (!sound) return media_error::kCannotPlayFile;
      device->sound = std::move(*sound);
    } else {
      device->other_length = options_.other_length_ms;
    }
  } else if (device->kind != MediaKind::WaveAudio) {
    return media_error::kFileNotFound;
  }
  do {
    ++last_id_;
  } while (last_id_ == 0 || devices_.count(last_id_) != 0);
  id = last_id_;
  device->id = id;
  Device& opened = *device;
  devices_.emplace(id, std::move(device));
  NotifyDone(opened, flags);
  return media_error::kNone;
}

MediaError NullMedia::Close(MediaDeviceId id, const MediaFlags& flags) {
  Write("close " + std::to_string(id), flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  const MediaError injected = Injected("close");
  Halt(*device);
  Settle(*device, MediaNotify::Aborted);
  NotifyDone(*device, flags);
  devices_.erase(id);
  return injected;
}

void NullMedia::Run(Device& device, const MediaFlags& flags, bool record) {
  Halt(device);
  Settle(device, flags.notify ? MediaNotify::Superseded : MediaNotify::Aborted);
  const std::uint32_t length = device.Length();
  device.run_from = flags.from.value_or(device.position);
  device.run_open_ended = record && !flags.to;
  device.run_to = flags.to.value_or(length);
  // Playing at the end plays nothing and ends at once.
  device.mode = record ? Device::Mode::Recording : Device::Mode::Playing;
  device.started_tick = Gui().GetClock().TickCount();
  device.position = device.run_from;
  device.notify_owed = flags.notify;
  if (device.run_open_ended) return;
  if (!device.end_timer) {
    device.end_timer = Gui().CreateTimer();
    const MediaDeviceId id = device.id;
    device.end_timer->OnTimer = [this, id] { Finished(id); };
  }
  device.end_timer->SetInterval(std::max<std::uint32_t>(1, device.run_to - device.run_from));
  device.end_timer->SetEnabled(true);
}

void NullMedia::Finished(MediaDeviceId id) {
  Device* device = Find(id);
  if (device == nullptr || device->mode == Device::Mode::Stopped) return;
  device->end_timer->SetEnabled(false);
  Halt(*device);
  device->position = device->run_to;
  Settle(*device, MediaNotify::Successful);
}

MediaError NullMedia::Play(MediaDeviceId id, const MediaFlags& flags) {
  Write("play " + std::to_string(id), flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("play")) return error;
  const std::uint32_t length = device->Length();
  const std::uint32_t from = flags.from.value_or(device->position);
  const std::uint32_t to = flags.to.value_or(length);
  if (from > length || to > length || to < from) return media_error::kOutOfRange;
  Run(*device, flags, false);
  return media_error::kNone;
}

MediaError NullMedia::Record(MediaDeviceId id, const MediaFlags& flags) {
  Write("record " + std::to_string(id), flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("record")) return error;
  if (device->kind != MediaKind::WaveAudio) return media_error::kUnsupportedFunction;
  const std::uint32_t from = flags.from.value_or(device->position);
  if (from > device->Length() || (flags.to && *flags.to < from)) return media_error::kOutOfRange;
  Run(*device, flags, true);
  return media_error::kNone;
}

MediaError NullMedia::Stop(MediaDeviceId id, const MediaFlags& flags) {
  Write("stop " + std::to_string(id), flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("stop")) return error;
  Halt(*device);
  Settle(*device, MediaNotify::Aborted);
  NotifyDone(*device, flags);
  return media_error::kNone;
}

MediaError NullMedia::SeekToStart(MediaDeviceId id, const MediaFlags& flags) {
  Write("seek " + std::to_string(id) + " start", flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("seek")) return error;
  Halt(*device);
  Settle(*device, MediaNotify::Aborted);
  device->position = 0;
  NotifyDone(*device, flags);
  return media_error::kNone;
}

MediaError NullMedia::Save(MediaDeviceId id, const std::string& path, const MediaFlags& flags) {
  Write("save " + std::to_string(id) + " " + path, flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("save")) return error;
  if (device->kind != MediaKind::WaveAudio) return media_error::kUnsupportedFunction;
  if (device->mode == Device::Mode::Recording) Halt(*device);
  if (!WriteWavSound(path, device->sound)) return media_error::kFileNotSaved;
  NotifyDone(*device, flags);
  return media_error::kNone;
}

MediaError NullMedia::SetTimeFormat(MediaDeviceId id, std::uint32_t format, const MediaFlags& flags) {
  Write("timeformat " + std::to_string(id) + " " + std::to_string(format), flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("timeformat")) return error;
  if (format != kMediaTimeMilliseconds) return media_error::kOutOfRange;
  NotifyDone(*device, flags);
  return media_error::kNone;
}

MediaError NullMedia::Status(MediaDeviceId id, MediaStatusItem item, const MediaFlags& flags, std::uint32_t& answer) {
  Write("status " + std::to_string(id) + (item == MediaStatusItem::Length ? " length" : " position"), flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("status")) return error;
  const std::uint32_t position = PositionNow(*device);
  answer = item == MediaStatusItem::Length ? std::max(device->Length(), position) : position;
  return media_error::kNone;
}

MediaError NullMedia::DeviceCaps(MediaDeviceId id, MediaCapsItem item, const MediaFlags& flags, std::uint32_t& answer) {
  Write("caps " + std::to_string(id) + " " + CapsName(item), flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("caps")) return error;
  answer = MediaCapsAnswer(device->kind, item);
  return media_error::kNone;
}

MediaError NullMedia::Where(MediaDeviceId id, MediaRectKind kind, const MediaFlags& flags, Rect& answer) {
  Write("where " + std::to_string(id) + (kind == MediaRectKind::Source ? " source" : " destination"), flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("where")) return error;
  if (device->kind != MediaKind::Video) return media_error::kUnsupportedFunction;
  answer =
      kind == MediaRectKind::Source ? Rect{0, 0, options_.video_width, options_.video_height} : device->destination;
  return media_error::kNone;
}

MediaError NullMedia::Window(MediaDeviceId id, Control* display, const MediaFlags& flags) {
  Write("window " + std::to_string(id) + " display=" + (display == nullptr ? std::string("-") : display->Name()),
        flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("window")) return error;
  if (device->kind != MediaKind::Video) return media_error::kUnsupportedFunction;
  device->display = display;
  device->destination = {0, 0, options_.video_width, options_.video_height};
  return media_error::kNone;
}

MediaError NullMedia::Put(MediaDeviceId id, const Rect& destination, const MediaFlags& flags) {
  Write("put " + std::to_string(id) + " " + RectText(destination), flags);
  Device* device = Find(id);
  if (device == nullptr) return media_error::kInvalidDeviceId;
  if (const MediaError error = Injected("put")) return error;
  if (device->kind != MediaKind::Video) return media_error::kUnsupportedFunction;
  device->destination = destination;
  return media_error::kNone;
}

}  // namespace platform
