#pragma once
// The null media device of the tests. It sounds nothing and shows nothing, but keeps time as a
// real device would: playing takes its length on the GUI backend's clock (the manual clock of the
// headless backend, which the test moves on), a play that reaches its end reports so from the
// message loop, and a recording takes its samples, for the time it ran, from a WAV file the test
// names. Every command is logged, one line each, for the test to read.
//
// Log lines: the command, the device id, its arguments, then its flags, e.g.
//   open type=WaveAudio element=/tmp/a.wav wait
//   play 1 notify from=100 to=900
//   status 1 length wait
// A command on a device that is not open answers kInvalidDeviceId, as on the desktop.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/timers.h"
#include "platform/media/mediadevice.h"
#include "platform/media/mediakind.h"

namespace platform {

struct NullMediaOptions {
  // Length of files other than WAV files (compressed sound, video).
  std::uint32_t other_length_ms = 2000;
  // The natural size of every video.
  int video_width = 320;
  int video_height = 240;
};

class NullMedia final : public MediaSystem {
 public:
  explicit NullMedia(NullMediaOptions options = {});
  ~NullMedia() override;

  MediaError Open(const MediaOpenRequest& request, const MediaFlags& flags, MediaDeviceId& id) override;
  MediaError Close(MediaDeviceId id, const MediaFlags& flags) override;
  MediaError Play(MediaDeviceId id, const MediaFlags& flags) override;
  MediaError Record(MediaDeviceId id, const MediaFlags& flags) override;
  MediaError Stop(MediaDeviceId id, const MediaFlags& flags) override;
  MediaError SeekToStart(MediaDeviceId id, const MediaFlags& flags) override;
  MediaError Save(MediaDeviceId id, const std::string& path, const MediaFlags& flags) override;
  MediaError SetTimeFormat(MediaDeviceId id, std::uint32_t format, const MediaFlags& flags) override;
  MediaError Status(MediaDeviceId id, MediaStatusItem item, const MediaFlags& flags, std::uint32_t& answer) override;
  MediaError DeviceCaps(MediaDeviceId id, MediaCapsItem item, const MediaFlags& flags, std::uint32_t& answer) override;
  MediaError Where(MediaDeviceId id, MediaRectKind kind, const MediaFlags& flags, Rect& answer) override;
  MediaError Window(MediaDeviceId id, Control* display, const MediaFlags& flags) override;
  MediaError Put(MediaDeviceId id, const Rect& destination, const MediaFlags& flags) override;

  // Every command so far, in order.
  const std::vector<std::string>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // The WAV file (native path) whose samples recordings take, from its start, in the recording's
  // format; none or a file in another format: silence.
  void SetRecordSource(std::string native_path) { record_source_ = std::move(native_path); }
  // The next command of this name (the log's first word) fails with the code, doing nothing
  // else (a close still frees its device).
  void FailNext(std::string command, MediaError error) { failures_[std::move(command)] = error; }
  // Open devices, and what one of them shows (null when the id is not open).
  std::size_t OpenDevices() const { return devices_.size(); }
  Control* DisplayOf(MediaDeviceId id) const;
  // Whether the device plays (or records) now.
  bool Playing(MediaDeviceId id) const;
  bool Recording(MediaDeviceId id) const;

 private:
  struct Device;
  Device* Find(MediaDeviceId id);
  const Device* Find(MediaDeviceId id) const;
  void Write(std::string line, const MediaFlags& flags);
  // The failure the test asked for this command, used up.
  MediaError Injected(const std::string& command);
  // The position now, for a device that runs.
  std::uint32_t PositionNow(const Device& device) const;
  // Brings a running device to a halt at its position now; a recording keeps its samples.
  void Halt(Device& device);
  // The notification owed for the running command, when one is owed, becomes `how`.
  void Settle(Device& device, MediaNotify how);
  void Run(Device& device, const MediaFlags& flags, bool record);
  void Finished(MediaDeviceId id);
  // A waiting command with notify reports success afterwards.
  void NotifyDone(Device& device, const MediaFlags& flags);
  void Post(MediaNotifyHandler handler, MediaNotify result);
  void DeliverPosted();

  NullMediaOptions options_;
  std::map<MediaDeviceId, std::unique_ptr<Device>> devices_;
  MediaDeviceId last_id_ = 0;
  std::vector<std::string> log_;
  std::string record_source_;
  std::map<std::string, MediaError> failures_;
  std::deque<std::pair<MediaNotifyHandler, MediaNotify>> posted_;
  std::unique_ptr<Timer> post_timer_;
};

}  // namespace platform
