#pragma once
// MediaSystem, MediaFlags, MediaNotify, MediaOpenRequest, MediaStatusItem, MediaCapsItem,
// MediaRectKind: the media devices, sound and video files played, and sound recorded, by device
// id, in the way the program's player drives them (open a device on a file, play or record a
// stretch of it, stop, seek, save, ask for length and position). Every call answers with a result
// code, 0 for success; MediaErrorText gives the text of any other code. Time is in milliseconds.
//
// The program installs the GStreamer backend (platform/gstreamer) at start-up; tests install
// the null device (platform/headless/media), whose playing takes time on the manual clock and
// which logs every command it gets.
//
// Notifications: a command sent with notify set reports, once, how it ended: Successful (the
// play or recording reached its end, or a waiting command was done), Superseded (another command
// with notify arrived first), Aborted (a stop, seek, close or a new play or recording without
// notify cut it short) or Failure (the device failed meanwhile). The report goes to the handler
// that was given at Open, always later than the command and always on the GUI thread (from the
// message loop), never from the thread of the sound system. A closed device's reports still
// arrive; its handler decides what they mean.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/controls.h"

namespace platform {

using MediaDeviceId = std::uint16_t;
using MediaError = std::uint32_t;

// Result codes; the numbers are stable, as players keep and compare them.
namespace media_error {
inline constexpr MediaError kNone = 0;
inline constexpr MediaError kInvalidDeviceId = 257;    // no open device has this id
inline constexpr MediaError kHardware = 262;           // the sound system failed
inline constexpr MediaError kInvalidDeviceName = 263;  // no such device type here
inline constexpr MediaError kUnsupportedFunction = 274;
inline constexpr MediaError kFileNotFound = 275;
inline constexpr MediaError kOutOfRange = 282;  // a position beyond the length, a bad time format
inline constexpr MediaError kFileNotSaved = 286;
inline constexpr MediaError kCannotPlayFile = 296;  // a file the device cannot read
inline constexpr MediaError kNoWindow = 346;        // a video display that cannot show video
}  // namespace media_error

// The text of a result code; empty for a code that has none.
std::string MediaErrorText(MediaError code);

// How a command with notify ended; the numbers are the values the player's owners see.
enum class MediaNotify : std::uint32_t { Successful = 1, Superseded = 2, Aborted = 4, Failure = 8 };
using MediaNotifyHandler = std::function<void(MediaNotify result)>;

// The flags every command carries. A waiting command is done when the call returns; play and
// record return at once and run on.
struct MediaFlags {
  bool wait = false;
  bool notify = false;
  std::optional<std::uint32_t> from;  // play and record: start here
  std::optional<std::uint32_t> to;    // play and record: end here
  bool operator==(const MediaFlags&) const = default;
};

struct MediaOpenRequest {
  // A device type name ("WaveAudio", "AVIVideo", "DigitalVideo", ...); empty lets the device
  // follow the file's extension.
  std::string device_type;
  // The file, a native path; an empty path opens a device without a file (a new recording).
  // Without an element only the device is opened.
  std::optional<std::string> element;
  // Where the device's notifications go.
  MediaNotifyHandler notify;
};

enum class MediaStatusItem : std::uint32_t { Length = 1, Position = 2 };

// Capability questions; each answers 0 or 1 except DeviceType.
enum class MediaCapsItem : std::uint32_t {
  CanRecord = 1,
  HasAudio = 2,
  HasVideo = 3,
  DeviceType = 4,
  UsesFiles = 5,
  CanEject = 7,
  CanPlay = 8,
  CanSave = 9,
};

// Answers to MediaCapsItem::DeviceType.
namespace media_device_type {
inline constexpr std::uint32_t kVcr = 0x201;
inline constexpr std::uint32_t kOverlay = 0x203;
inline constexpr std::uint32_t kAnimation = 0x207;
inline constexpr std::uint32_t kDigitalVideo = 0x208;
inline constexpr std::uint32_t kWaveAudio = 0x20A;
inline constexpr std::uint32_t kOther = 0x206;
}  // namespace media_device_type

inline constexpr std::uint32_t kMediaTimeMilliseconds = 0;

enum class MediaRectKind { Source, Destination };

class MediaSystem {
 public:
  virtual ~MediaSystem();
  MediaSystem(const MediaSystem&) = delete;
  MediaSystem& operator=(const MediaSystem&) = delete;

  // Opens a device; id is set on success only.
  virtual MediaError Open(const MediaOpenRequest& request, const MediaFlags& flags, MediaDeviceId& id) = 0;
  // Stops and releases the device. The id is free afterwards, also when the answer is an error.
  virtual MediaError Close(MediaDeviceId id, const MediaFlags& flags) = 0;
  virtual MediaError Play(MediaDeviceId id, const MediaFlags& flags) = 0;
  // Records from the default capture source into the device's sound, in the format of the file
  // it was opened with (22050 Hz 16-bit mono for a new one), replacing what follows the start.
  virtual MediaError Record(MediaDeviceId id, const MediaFlags& flags) = 0;
  // Stops playing or recording; the position stays where it was.
  virtual MediaError Stop(MediaDeviceId id, const MediaFlags& flags) = 0;
  virtual MediaError SeekToStart(MediaDeviceId id, const MediaFlags& flags) = 0;
  // Writes the device's sound as a WAV file at path (native).
  virtual MediaError Save(MediaDeviceId id, const std::string& path, const MediaFlags& flags) = 0;
  // Only milliseconds (kMediaTimeMilliseconds) are kept here; other formats are refused.
  virtual MediaError SetTimeFormat(MediaDeviceId id, std::uint32_t format, const MediaFlags& flags) = 0;
  virtual MediaError Status(MediaDeviceId id, MediaStatusItem item, const MediaFlags& flags, std::uint32_t& answer) = 0;
  virtual MediaError DeviceCaps(MediaDeviceId id, MediaCapsItem item, const MediaFlags& flags,
                                std::uint32_t& answer) = 0;
  // Source: the video's own size; destination: where it is shown in the display.
  virtual MediaError Where(MediaDeviceId id, MediaRectKind kind, const MediaFlags& flags, Rect& answer) = 0;
  // The windowed control that shows the device's video (a panel of the caller's form).
  virtual MediaError Window(MediaDeviceId id, Control* display, const MediaFlags& flags) = 0;
  // Places the video inside the display.
  virtual MediaError Put(MediaDeviceId id, const Rect& destination, const MediaFlags& flags) = 0;

  // What the media system found wrong in its own set-up and worked around (an output named in
  // the environment that cannot be made, and the default used instead), each text once, in
  // Windows-1251 for the program's console; empty when nothing is waiting. Called on the GUI
  // thread; it never waits: a backend that checks its set-up on a thread of its own has its
  // findings here once its first Open has returned.
  virtual std::vector<std::string> TakeWarnings() { return {}; }

  // Why the last command that failed on a file failed, when the error code alone cannot say it
  // (a save: the file and the system's reason, such as a full disk), in Windows-1251; empty
  // otherwise. Used up by the call.
  std::string TakeFailure() { return std::exchange(failure_, {}); }

 protected:
  MediaSystem() = default;
  void SetFailure(std::string text) { failure_ = std::move(text); }

 private:
  std::string failure_;
};

// The media system in use. Throws Exception when none is installed.
MediaSystem& Media();
void SetMedia(std::shared_ptr<MediaSystem> media);

}  // namespace platform
