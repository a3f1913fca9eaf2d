#pragma once
// TMCISystem, EMCIDeviceError: the media player, one device at a time, opened on a file, played
// or recorded in stretches, stopped, saved and closed, over the platform's media devices
// (platform/media). It has no window and no timer. A command that fails raises EMCIDeviceError
// with the device's error text.
//
// Calling order used by the owners: SetFileName, (SetDeviceType), Open, (SetDisplay and
// SetDisplayRect for video), (SetNotify), (SetStartPos, SetEndPos), Play or StartRecording; at the
// end of a recording Stop, Save, Close. Notify and the two positions are one-shot: the next
// command that looks at them uses them up, so positions are set again before every Play.
//
// Notifications of the device come back to the player itself, on the GUI thread: MMNotify keeps
// the notify value, runs OnNotify, and with auto close on closes the device after a play that
// ended normally, so a finished sound never keeps its device.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/files/exception.h"
#include "platform/gui/controls.h"
#include "platform/media/mediadevice.h"

class EMCIDeviceError : public Exception {
 public:
  using Exception::Exception;
};

// Flags of the last command sent (TMCISystem::Flags), numbered as the device commands know them.
namespace mci_flag {
inline constexpr std::uint32_t kNotify = 0x1;
inline constexpr std::uint32_t kWait = 0x2;
inline constexpr std::uint32_t kFrom = 0x4;
inline constexpr std::uint32_t kTo = 0x8;
}  // namespace mci_flag

// Bits of TMCISystem::Capabilities.
namespace mci_caps {
inline constexpr std::uint8_t kCanStep = 1;
inline constexpr std::uint8_t kCanEject = 2;
inline constexpr std::uint8_t kCanPlay = 4;
inline constexpr std::uint8_t kCanRecord = 8;
inline constexpr std::uint8_t kHasVideo = 16;
}  // namespace mci_caps

// Device types for SetDeviceType; 0 lets the file's extension choose.
inline constexpr std::uint8_t kMCIDeviceNone = 0;
inline constexpr std::uint8_t kMCIDeviceAVIVideo = 1;
inline constexpr std::uint8_t kMCIDeviceCDAudio = 2;
inline constexpr std::uint8_t kMCIDeviceVideodisc = 11;
inline constexpr std::uint8_t kMCIDeviceWaveAudio = 12;
// The device type's name: "" for 0, "AVIVideo" for 1 ... "WaveAudio" for 12. The index is taken
// modulo 128; beyond the table the name is empty.
std::string MCIDeviceTypeName(std::uint8_t Index);

// Notify values (TMCISystem::NotifyValue).
inline constexpr std::uint8_t kMCINotifySuccessful = 0;
inline constexpr std::uint8_t kMCINotifySuperseded = 1;
inline constexpr std::uint8_t kMCINotifyAborted = 2;
inline constexpr std::uint8_t kMCINotifyFailure = 3;

// A file name that stands for "no file": opens the device with an empty element.
inline constexpr char kMCINullFileName[] = "NULL\r";

// Where the media system's warnings about its own set-up go (an output named in the environment
// that cannot be made, and the default used instead): the program shows them on its console.
// Every Open of a player hands over what has come in since the last one; without a receiver the
// warnings wait in the media system.
void SetMediaWarningReceiver(std::function<void(const std::string& Text)> Receiver);

class TMCISystem {
 public:
  TMCISystem();
  // Closes an open device, ignoring the answer.
  virtual ~TMCISystem();
  TMCISystem(const TMCISystem&) = delete;
  TMCISystem& operator=(const TMCISystem&) = delete;

  // Runs after a notification was taken in (NotifyValue says how the command ended).
  std::function<void(TMCISystem* Sender)> OnNotify;

  // The file to open, in the program's path form (backslashes allowed).
  virtual void SetFileName(const std::string& Name) { FileName = Name; }
  void SetDeviceType(std::uint8_t Index) { DeviceType = Index; }
  // Notify (or not) for the next command only.
  void SetNotify(bool Value) {
    Notify = Value;
    UseNotify = true;
  }
  // From and to positions for the next Play or StartRecording only.
  void SetStartPos(std::int32_t Pos) {
    FromPosition = Pos;
    UseFrom = true;
  }
  void SetEndPos(std::int32_t Pos) {
    ToPosition = Pos;
    UseTo = true;
  }
  void SetAutoClose(bool Value) { AutoClose = Value; }
  // Sends the time format to the current device (or to no device); the result is kept in
  // LastError, nothing is raised.
  void SetTimeFormat(std::uint8_t Format);
  // The windowed control that shows video. Handed to the device when one with video is open;
  // before Open it is only stored, and Open hands it over.
  void SetDisplay(platform::Control* Control);
  // Where the video is shown inside the display; a rectangle of size 0 x 0 takes the video's own
  // size. Only for an open device with video.
  void SetDisplayRect(const platform::Rect& Rect);
  // The rectangle the video is shown in; left untouched without an open device with video.
  void GetDisplayRect(platform::Rect& Rect);

  void Open();
  // Does nothing without a device; the owners call it freely before every new action.
  void Close();
  void Play();
  void StartRecording();
  void Stop();
  void Rewind();
  // Writes the recording to the file the player was opened with.
  void Save();

  std::int32_t GetLength();
  // 0 without an open device.
  std::int32_t GetPosition();
  void GetDeviceCaps();
  // The text of LastError; "Unknown error!" when there is none.
  void GetErrorMessage(std::string& Text) const;
  // Raises "MCI device not open." without an open device.
  void CheckIfOpen() const;

  // Takes in a notification of the open device (its MediaNotify value).
  void MMNotify(std::uint32_t Result);

  // --- state, in the order the owners know it ---------------------------------------------------
  bool IsOpen = false;
  std::uint8_t Capabilities = 0;  // mci_caps bits, OR-ed in and never cleared
  bool CanPlay = false;
  bool CanStep = false;
  bool CanEject = false;
  bool CanRecord = false;
  bool HasVideo = false;
  std::uint32_t Flags = 0;  // mci_flag bits of the last command sent
  bool Notify = false;
  bool UseNotify = false;
  bool UseFrom = false;
  bool UseTo = false;
  platform::MediaDeviceId DeviceID = 0;
  std::uint8_t DeviceType = kMCIDeviceNone;
  std::int32_t ToPosition = 0;
  std::int32_t FromPosition = 0;
  std::uint32_t LastError = 0;
  std::uint8_t NotifyValue = kMCINotifySuccessful;
  platform::Control* Display = nullptr;
  std::int32_t DisplayWidth = 0;
  std::int32_t DisplayHeight = 0;
  std::string FileName;
  bool AutoRewind = true;
  bool Playing = false;
  bool Recording = false;
  bool AutoClose = false;

 protected:
  virtual void DoNotify();
  virtual void ClearPositions();

 private:
  // Flags of a command that waits: notify only when asked for.
  platform::MediaFlags WaitFlags();
  // Flags of play and record: notify unless asked not to; the one-shot positions.
  platform::MediaFlags RunFlags();
  // Flags of a query or setting: wait, never notify; the one-shot notify stays for the next command.
  platform::MediaFlags QueryFlags();
  void Remember(const platform::MediaFlags& flags);
  [[noreturn]] void RaiseLastError(platform::MediaError error);
  void Forget();

  // Notifications reach the player only while it lives, and only those of the device it has open
  // now: a report of a device it already let go (an abort that its Close caused, the end of a sound
  // played before) must not close or advance what plays now.
  std::shared_ptr<TMCISystem*> self_;
  std::uint64_t device_generation_ = 0;
};
