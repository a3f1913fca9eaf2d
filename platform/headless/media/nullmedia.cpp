// NullMedia: the null media device of the tests, on the manual clock, with its log and faults.
#include "platform/headless/media/nullmedia.h"

#include <algorithm>

#include "platform/gui/gui.h"

namespace platform {
namespace {

// Builds the log line's flag suffix, each flag with a space before it, always in the order notify,
// wait, from, to; e.g. notify with from 100 and to 900 gives " notify from=100 to=900", and no
// flags give an empty suffix.
std::string FlagText(const MediaFlags& flags) {
  std::string text;
  if (flags.notify) text += " notify";
  if (flags.wait) text += " wait";
  if (flags.from) text += " from=" + std::to_string(*flags.from);
  if (flags.to) text += " to=" + std::to_string(*flags.to);
  return text;
}

}  // namespace

NullMedia::NullMedia(NullMediaOptions options) : options_(options) {}

NullMedia::~NullMedia() = default;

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

void NullMedia::Received(std::string_view command, MediaDeviceId id, const std::string& arguments,
                         const MediaFlags& flags) {
  // The arguments carry their own leading space, so a status of device 1 logs as "status 1
  // length".
  Write(std::string(command) + " " + std::to_string(id) + arguments, flags);
}

// A failure set by FailNext is used only once: it is erased as it is returned, so the next command
// of the same name runs normally. The map's std::less<> lets the string_view look up without a
// copy.
MediaError NullMedia::Injected(std::string_view command) {
  const auto found = failures_.find(command);
  if (found == failures_.end()) return media_error::kNone;
  const MediaError error = found->second;
  failures_.erase(found);
  return error;
}

// A running device stands at run_from plus the ticks since it started, capped at run_to, or at
// UINT32_MAX for an open-ended recording; e.g. run_from 100, started at tick 5000, now 5300 gives
// 400, and with run_to 300 it gives 300.
std::uint32_t NullMedia::PositionNow(Device& device) {
  if (device.mode == Device::Mode::Stopped) return device.position;
  const std::uint32_t elapsed = Gui().GetClock().TickCount() - device.started_tick;
  const std::uint64_t position = static_cast<std::uint64_t>(device.run_from) + elapsed;
  if (device.run_open_ended) return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, UINT32_MAX));
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, device.run_to));
}

void NullMedia::Halt(Device& device) {
  // Taken before the mode changes, since PositionNow reads the mode.
  const std::uint32_t position = PositionNow(device);
  if (device.mode == Device::Mode::Recording) {
    const WavSound& sound = device.sound;
    // Milliseconds recorded become frames; e.g. 500 ms at 8000 Hz is 4000 frames, and 16-bit mono
    // at 2 bytes a frame gives 8000 bytes.
    const std::uint64_t frames = static_cast<std::uint64_t>(position - device.run_from) * sound.rate / 1000;
    std::vector<std::uint8_t> recorded(static_cast<std::size_t>(frames * sound.BytesPerFrame()), 0);
    // A source in the recording's format is copied from its start, as many bytes as fit; otherwise
    // the bytes stay silence, which is zero for 16-bit samples and 0x80 for unsigned 8-bit ones.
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
    device.KeepRecorded(std::move(recorded));
  }
  device.position = position;
  device.mode = Device::Mode::Stopped;
  if (device.end_timer) device.end_timer->SetEnabled(false);
}

// Notifications queue up and a 1 ms timer, created on the first post, hands them over, so a
// handler runs later from the message loop and never inside the command that caused it. A null
// handler is dropped.
void NullMedia::Post(const MediaNotifyHandler& handler, MediaNotify result) {
  if (!handler) return;
  posted_.emplace_back(handler, result);
  if (!post_timer_) {
    post_timer_ = Gui().CreateTimer();
    post_timer_->SetInterval(1);
    post_timer_->OnTimer = [this] { DeliverPosted(); };
  }
  post_timer_->SetEnabled(true);
}

void NullMedia::DeliverPosted() {
  post_timer_->SetEnabled(false);
  // The queue is moved out before any handler runs, so a handler that starts another command posts
  // into a fresh queue and re-arms the timer.
  auto posted = std::move(posted_);
  posted_.clear();
  for (auto& [handler, result] : posted) handler(result);
}

// Any error from the injected failure, the device choice or the file returns before an id is
// taken, so a failed open leaves no device behind.
MediaError NullMedia::Open(const MediaOpenRequest& request, const MediaFlags& flags, MediaDeviceId& id) {
  Write("open type=" + request.device_type + " element=" + request.element.value_or("-"), flags);
  if (const MediaError error = Injected("open")) return error;
  auto device = std::make_unique<Device>();
  if (const MediaError error = ChooseMediaDevice(request, *device)) return error;
  if (const MediaError error = ReadMediaElement(*device)) return error;
  if (device->kind != MediaKind::WaveAudio) device->other_length = options_.other_length_ms;
  device->id = NextId();
  return Opened(std::move(device), flags, id);
}

void NullMedia::Run(Device& device, const MediaFlags& flags, bool record) {
  Halt(device);
  // The run being replaced halts first, so a recording keeps what it took; its owed notification
  // becomes Superseded when the new command asks for notify, else Aborted.
  Settle(device, flags.notify ? MediaNotify::Superseded : MediaNotify::Aborted);
  // Read after the halt, since a recording may have made the sound longer.
  const std::uint32_t length = device.Length();
  device.run_from = flags.from.value_or(device.position);
  // A recording without a "to" has no end timer and runs until a stop, a save, a close or another
  // run halts it.
  device.run_open_ended = record && !flags.to;
  device.run_to = flags.to.value_or(length);
  // Playing at the end plays nothing and ends at once.
  device.mode = record ? Device::Mode::Recording : Device::Mode::Playing;
  device.started_tick = Gui().GetClock().TickCount();
  device.position = device.run_from;
  device.notify_owed = flags.notify;
  if (device.run_open_ended) return;
  // The timer is created once per device and keeps the id, not the device, so Finished looks the
  // device up and does nothing once it is closed.
  if (!device.end_timer) {
    device.end_timer = Gui().CreateTimer();
    const MediaDeviceId id = device.id;
    device.end_timer->OnTimer = [this, id] { Finished(id); };
  }
  // At least 1 ms, so a run whose start equals its end still ends through the timer; from 100 to
  // 900 gives 800 ms.
  device.end_timer->SetInterval(std::max<std::uint32_t>(1, device.run_to - device.run_from));
  device.end_timer->SetEnabled(true);
}

void NullMedia::Finished(MediaDeviceId id) {
  Device* device = Find(id);
  // A device that is closed or was already halted ends nothing.
  if (device == nullptr || device->mode == Device::Mode::Stopped) return;
  device->end_timer->SetEnabled(false);
  Halt(*device);
  // The position is set to exactly where the run ends, and an owed notification reports success.
  device->position = device->run_to;
  Settle(*device, MediaNotify::Successful);
}

MediaError NullMedia::Play(MediaDeviceId id, const MediaFlags& flags) {
  Device* device = nullptr;
  if (const MediaError error = Begin("play", id, {}, flags, device)) return error;
  const std::uint32_t from = flags.from.value_or(device->position);
  // The start comes from the flags or the current position and is checked against the length
  // before anything runs.
  if (const MediaError error = CheckMediaRange(device->Length(), from, flags.to, false)) return error;
  Run(*device, flags, false);
  return media_error::kNone;
}

MediaError NullMedia::Record(MediaDeviceId id, const MediaFlags& flags) {
  Device* device = nullptr;
  if (const MediaError error = Begin("record", id, {}, flags, device)) return error;
  // Only wave audio records; other kinds refuse after the command is logged.
  if (device->kind != MediaKind::WaveAudio) return media_error::kUnsupportedFunction;
  const std::uint32_t from = flags.from.value_or(device->position);
  if (const MediaError error = CheckMediaRange(device->Length(), from, flags.to, true)) return error;
  Run(*device, flags, true);
  return media_error::kNone;
}

MediaError NullMedia::VideoSize(Device& /*device*/, Rect& answer) {
  answer = {0, 0, options_.video_width, options_.video_height};
  return media_error::kNone;
}

MediaError NullMedia::ShowVideo(Device& device) {
  // A video is shown at its natural size from the origin, the same rectangle VideoSize reports.
  device.destination = {0, 0, options_.video_width, options_.video_height};
  return media_error::kNone;
}

}  // namespace platform
