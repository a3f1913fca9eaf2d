// TMCISystem: the player's commands to a platform media device, its notifications and the media
// system's warnings.
#include "app/media/media_player.h"

#include <array>
#include <string_view>
#include <utility>

#include "platform/files/pathmap.h"

namespace {

// The order must follow the kMCIDevice numbers: Open sends the entry at DeviceType as the type
// name, so a shifted entry would open another kind of device.
constexpr std::array<std::string_view, 13> kDeviceTypeNames = {
    "",        "AVIVideo", "CDAudio",   "DAT", "DigitalVideo", "MMMovie",   "Other",
    "Overlay", "Scanner",  "Sequencer", "VCR", "Videodisc",    "WaveAudio",
};

// Time formats the devices know; disc devices count tracks, minutes, seconds and frames.
constexpr std::uint8_t kTimeFormatTmsf = 10;

// Only these four flags are kept in Flags; a Close that waits and was asked to notify, for
// example, leaves kNotify | kWait = 0x3.
std::uint32_t FlagBits(const platform::MediaFlags& flags) {
  std::uint32_t bits = 0;
  if (flags.notify) bits |= mci_flag::kNotify;
  if (flags.wait) bits |= mci_flag::kWait;
  if (flags.from) bits |= mci_flag::kFrom;
  if (flags.to) bits |= mci_flag::kTo;
  return bits;
}

// The flags of the destructor's Close and of every query: wait for the answer, no notify and no
// positions.
platform::MediaFlags JustWait() {
  platform::MediaFlags flags;
  flags.wait = true;
  return flags;
}

// Positions travel to the device as the unsigned numbers they are there.
std::uint32_t DevicePosition(std::int32_t position) { return static_cast<std::uint32_t>(position); }

// A function-local static, so every player shares one receiver, which is empty until
// SetMediaWarningReceiver gives one.
std::function<void(const std::string&)>& WarningReceiver() {
  static std::function<void(const std::string&)> receiver;
  return receiver;
}

// The media system checks its set-up while it starts, and the first Open waits for that start: from
// then on its warnings are in, whether the Open succeeded or not.
void PassMediaWarnings(platform::MediaSystem& media) {
  const auto& receiver = WarningReceiver();
  // Without a receiver nothing is taken, so the warnings stay in the media system and a later Open
  // hands them over.
  if (!receiver) return;
  for (const std::string& warning : media.TakeWarnings()) receiver(warning);
}

}  // namespace

void SetMediaWarningReceiver(std::function<void(const std::string& Text)> Receiver) {
  WarningReceiver() = std::move(Receiver);
}

std::string MCIDeviceTypeName(std::uint8_t Index) {
  // Only the low seven bits choose the name: 140 gives 12, "WaveAudio", and 128 gives 0, the empty
  // name.
  Index %= 128;
  return Index < kDeviceTypeNames.size() ? std::string(kDeviceTypeNames[Index]) : std::string();
}

// Notification callbacks hold only a weak_ptr to self_; once the player is destroyed, their lock
// fails and a late notification is dropped.
TMCISystem::TMCISystem() : self_(std::make_shared<TMCISystem*>(this)) {}

TMCISystem::~TMCISystem() {
  // DeviceID is nonzero only between a successful Open and Forget; a failing close is swallowed
  // because an exception leaving a destructor would end the program.
  if (DeviceID == 0) return;
  try {
    platform::Media().Close(DeviceID, JustWait());
  } catch (const std::exception&) {}
}

platform::MediaFlags TMCISystem::WaitFlags() {
  platform::MediaFlags flags;
  flags.wait = true;
  // Uses up a one-shot SetNotify: after SetNotify(true), the next waiting command notifies and the
  // one after it does not.
  flags.notify = UseNotify && Notify;
  UseNotify = false;
  Remember(flags);
  return flags;
}

platform::MediaFlags TMCISystem::RunFlags() {
  platform::MediaFlags flags;
  // Play and record notify by default. Without SetNotify, UseNotify is false and the test gives
  // true; after SetNotify(false) it gives !(true && true), which is false.
  flags.notify = !(UseNotify && !Notify);
  UseNotify = false;
  // The positions are used up here, so a second Play needs SetStartPos and SetEndPos again to
  // cover the same stretch.
  if (UseFrom) {
    flags.from = DevicePosition(FromPosition);
    UseFrom = false;
  }
  if (UseTo) {
    flags.to = DevicePosition(ToPosition);
    UseTo = false;
  }
  Remember(flags);
  return flags;
}

platform::MediaFlags TMCISystem::QueryFlags() {
  const platform::MediaFlags flags = JustWait();
  Remember(flags);
  return flags;
}

void TMCISystem::Remember(const platform::MediaFlags& flags) { Flags = FlagBits(flags); }

void TMCISystem::RaiseLastError(platform::MediaError error) {
  // LastError is set first because GetErrorMessage reads its text from it; callers reach their
  // next line only on success.
  LastError = error;
  std::string text;
  GetErrorMessage(text);
  throw EMCIDeviceError(text);
}

void TMCISystem::GetErrorMessage(std::string& Text) const {
  Text = platform::MediaErrorText(LastError);
  if (Text.empty()) Text = "Unknown error!";
}

void TMCISystem::CheckIfOpen() const {
  if (!IsOpen) throw EMCIDeviceError("MCI device not open.");
}

void TMCISystem::SetTimeFormat(std::uint8_t Format) {
  const platform::MediaFlags flags = QueryFlags();
  LastError = platform::Media().SetTimeFormat(DeviceID, Format, flags);
}

void TMCISystem::Open() {
  // Reopening closes the old device first; if that close fails, the exception leaves the new
  // device unopened.
  if (IsOpen) Close();
  Playing = false;
  Recording = false;

  platform::MediaOpenRequest request;
  if (DeviceType != kMCIDeviceNone) request.device_type = MCIDeviceTypeName(DeviceType);
  // kMCINullFileName opens the device with an empty element, while an empty FileName sets no
  // element at all.
  if (!FileName.empty())
    request.element = FileName == kMCINullFileName ? std::string() : platform::ToNativePath(FileName);
  // Each Open's callback keeps its own generation, and Forget raises the count, so reports from a
  // device already let go fail the comparison and never reach MMNotify.
  const std::uint64_t generation = ++device_generation_;
  request.notify = [self = std::weak_ptr<TMCISystem*>(self_), generation](platform::MediaNotify result) {
    const auto player = self.lock();
    if (player && (*player)->device_generation_ == generation && (*player)->IsOpen) {
      (*player)->MMNotify(static_cast<std::uint32_t>(result));
    }
  };
  platform::MediaDeviceId id = 0;
  platform::MediaSystem& media = platform::Media();
  // WaitFlags uses up a pending SetNotify here, so notify asked for before Open applies to the
  // Open, not to the later Play.
  const platform::MediaError error = media.Open(request, WaitFlags(), id);
  if (error != platform::media_error::kNone) {
    // Warnings are passed on before the raise; otherwise they would wait for a later Open.
    PassMediaWarnings(media);
    RaiseLastError(error);
  }

  // IsOpen must be set before GetLength, whose CheckIfOpen would otherwise raise; the length
  // itself is not kept here.
  IsOpen = true;
  DeviceID = id;
  PassMediaWarnings(media);
  GetLength();
  GetDeviceCaps();
  // Only now is HasVideo known, so the stored display is handed over. GetDisplayRect starts from
  // the picture size GetDeviceCaps found and keeps it if the device reports no destination.
  if (HasVideo) {
    SetDisplay(Display);
    platform::Rect rect{0, 0, DisplayWidth, DisplayHeight};
    GetDisplayRect(rect);
    DisplayWidth = rect.width;
    DisplayHeight = rect.height;
  }
  // The type is taken modulo 128, so 130 also counts as CD audio; positions for such devices are
  // then in tracks, minutes, seconds and frames.
  if (DeviceType % 128 == kMCIDeviceCDAudio || DeviceType % 128 == kMCIDeviceVideodisc) SetTimeFormat(kTimeFormatTmsf);
}

void TMCISystem::Forget() {
  IsOpen = false;
  DeviceID = 0;
  ++device_generation_;
}

void TMCISystem::Close() {
  Playing = false;
  Recording = false;
  if (DeviceID == 0) return;
  const platform::MediaError error = platform::Media().Close(DeviceID, WaitFlags());
  // The device is gone either way; keeping its id would make every later Open fail on it again.
  Forget();
  // The raise comes after Forget, so a failed close still leaves the player closed.
  if (error != platform::media_error::kNone) RaiseLastError(error);
}

void TMCISystem::Play() {
  CheckIfOpen();
  // With AutoRewind a play that finished starts over: if position and length are both 5000, Rewind
  // runs first. An explicit from or to position leaves the choice to the caller.
  if (AutoRewind && !UseFrom && !UseTo && GetPosition() == GetLength()) Rewind();
  const platform::MediaError error = platform::Media().Play(DeviceID, RunFlags());
  if (error != platform::media_error::kNone) RaiseLastError(error);
  // Set only once the device accepted the play; MMNotify's auto close depends on it.
  Playing = true;
}

void TMCISystem::StartRecording() {
  CheckIfOpen();
  const platform::MediaError error = platform::Media().Record(DeviceID, RunFlags());
  if (error != platform::media_error::kNone) RaiseLastError(error);
  Recording = true;
}

void TMCISystem::Stop() {
  CheckIfOpen();
  // Cleared before the command, so they are false even if the stop fails.
  Playing = false;
  Recording = false;
  const platform::MediaError error = platform::Media().Stop(DeviceID, WaitFlags());
  if (error != platform::media_error::kNone) RaiseLastError(error);
}

void TMCISystem::Rewind() {
  CheckIfOpen();
  const platform::MediaFlags flags = QueryFlags();
  // The answer is ignored, and LastError keeps its earlier value.
  platform::Media().SeekToStart(DeviceID, flags);
}

void TMCISystem::Save() {
  CheckIfOpen();
  // Without a file name nothing is written and nothing is raised.
  if (FileName.empty()) return;
  platform::MediaSystem& media = platform::Media();
  const platform::MediaError error = media.Save(DeviceID, platform::ToNativePath(FileName), WaitFlags());
  const std::string failure = media.TakeFailure();
  if (error == platform::media_error::kNone) return;
  // The device's error text only guesses at the cause; the file and the system's reason (a full
  // disk, say) tell the learner what to do.
  LastError = error;
  std::string text;
  GetErrorMessage(text);
  if (!failure.empty()) text += "\r" + failure;
  throw EMCIDeviceError(text);
}

std::int32_t TMCISystem::GetLength() {
  CheckIfOpen();
  const platform::MediaFlags flags = QueryFlags();
  std::uint32_t answer = 0;
  // Nothing is raised: a failed query returns 0 and leaves the error in LastError.
  LastError = platform::Media().Status(DeviceID, platform::MediaStatusItem::Length, flags, answer);
  return static_cast<std::int32_t>(answer);
}

std::int32_t TMCISystem::GetPosition() {
  // Without a device there is no position to ask for.
  if (!IsOpen) return 0;
  const platform::MediaFlags flags = QueryFlags();
  std::uint32_t answer = 0;
  LastError = platform::Media().Status(DeviceID, platform::MediaStatusItem::Position, flags, answer);
  return static_cast<std::int32_t>(answer);
}

void TMCISystem::GetDeviceCaps() {
  const platform::MediaFlags flags = QueryFlags();
  platform::MediaSystem& media = platform::Media();
  auto ask = [&](platform::MediaCapsItem item) {
    std::uint32_t answer = 0;
    media.DeviceCaps(DeviceID, item, flags, answer);
    return answer;
  };
  CanPlay = ask(platform::MediaCapsItem::CanPlay) != 0;
  if (CanPlay) Capabilities |= mci_caps::kCanPlay;
  CanRecord = ask(platform::MediaCapsItem::CanRecord) != 0;
  if (CanRecord) Capabilities |= mci_caps::kCanRecord;
  CanEject = ask(platform::MediaCapsItem::CanEject) != 0;
  if (CanEject) Capabilities |= mci_caps::kCanEject;
  HasVideo = ask(platform::MediaCapsItem::HasVideo) != 0;
  if (HasVideo) Capabilities |= mci_caps::kHasVideo;
  // Stepping is judged from the device type rather than from a capability query.
  const std::uint32_t type = ask(platform::MediaCapsItem::DeviceType);
  if (type == platform::media_device_type::kVcr || type == platform::media_device_type::kOverlay ||
      type == platform::media_device_type::kAnimation || type == platform::media_device_type::kDigitalVideo) {
    CanStep = true;
    Capabilities |= mci_caps::kCanStep;
  }
  platform::Rect source;
  // The source rectangle is the video's own size, which SetDisplayRect uses for a rectangle of 0 x
  // 0.
  LastError = media.Where(DeviceID, platform::MediaRectKind::Source, flags, source);
  // A device without video has no picture size; none from an earlier file is kept.
  DisplayWidth = LastError == platform::media_error::kNone ? source.width : 0;
  DisplayHeight = LastError == platform::media_error::kNone ? source.height : 0;
}

void TMCISystem::SetDisplay(platform::Control* Control) {
  if (Control != nullptr && IsOpen && HasVideo) {
    const platform::MediaFlags flags = QueryFlags();
    const platform::MediaError error = platform::Media().Window(DeviceID, Control, flags);
    // The device must accept the control; if it does not, Display becomes null rather than keeping
    // a control that shows nothing.
    Display = error == platform::media_error::kNone ? Control : nullptr;
    return;
  }
  Display = Control;
}

void TMCISystem::SetDisplayRect(const platform::Rect& Rect) {
  if (!IsOpen || !HasVideo) return;
  platform::Rect destination = Rect;
  // Only when both are 0: {10, 10, 0, 0} shows the video at its own size, placed at left 10 and
  // top 10.
  if (destination.width == 0 && destination.height == 0) {
    destination.width = DisplayWidth;
    destination.height = DisplayHeight;
  }
  const platform::MediaFlags flags = QueryFlags();
  LastError = platform::Media().Put(DeviceID, destination, flags);
}

void TMCISystem::GetDisplayRect(platform::Rect& Rect) {
  if (!IsOpen || !HasVideo) return;
  const platform::MediaFlags flags = QueryFlags();
  platform::Rect answer;
  if (platform::Media().Where(DeviceID, platform::MediaRectKind::Destination, flags, answer) ==
      platform::media_error::kNone) {
    Rect = answer;
  }
}

void TMCISystem::MMNotify(std::uint32_t Result) {
  switch (static_cast<platform::MediaNotify>(Result)) {
    case platform::MediaNotify::Successful: NotifyValue = kMCINotifySuccessful; break;
    case platform::MediaNotify::Superseded: NotifyValue = kMCINotifySuperseded; break;
    case platform::MediaNotify::Aborted: NotifyValue = kMCINotifyAborted; break;
    case platform::MediaNotify::Failure: NotifyValue = kMCINotifyFailure; break;
    // An unknown value keeps the previous NotifyValue, but OnNotify still runs.
    default: break;
  }
  DoNotify();
  // Close comes after OnNotify, so the handler still sees the device open.
  if (AutoClose && Playing && NotifyValue == kMCINotifySuccessful) Close();
}

void TMCISystem::DoNotify() {
  if (OnNotify) OnNotify(this);
}

void TMCISystem::ClearPositions() {
  FromPosition = 0;
  ToPosition = 0;
  UseFrom = false;
  UseTo = false;
  // After the reset, rewinding an open device makes the next Play start from the beginning.
  if (IsOpen) Rewind();
}
