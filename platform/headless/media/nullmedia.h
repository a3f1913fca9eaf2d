#pragma once
// NullMedia, NullMediaDevice, NullMediaOptions: the null media device of the tests (and the
// program's own when GStreamer cannot start), its options and its devices' state. It sounds nothing and shows nothing,
// but keeps time as a real device would: playing takes its length on the GUI backend's clock (the manual clock of the
// headless backend, which the test moves on), a play that reaches its end reports so from the message loop, and a
// recording takes its samples, for the time it ran, from a WAV file the test names. Every command is logged, one line
// each, for the test to read.
//
// Log lines: the command, the device id, its arguments, then its flags, e.g.
//   open type=WaveAudio element=/tmp/a.wav wait
//   play 1 notify from=100 to=900
//   status 1 length wait
// A command on a device that is not open answers kInvalidDeviceId, as on the desktop.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/timers.h"
#include "platform/media/mediacommands.h"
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

// A null device runs on the manual clock: from a tick, for a stretch or (a recording without
// end) open-ended, and its end comes from a timer.
struct NullMediaDevice : MediaDeviceState {
  bool run_open_ended = false;
  std::uint32_t started_tick = 0;
  std::unique_ptr<Timer> end_timer;
};

class NullMedia final : public MediaCommands<NullMediaDevice> {
 public:
  explicit NullMedia(NullMediaOptions options = {});
  ~NullMedia() override;

  MediaError Open(const MediaOpenRequest& request, const MediaFlags& flags, MediaDeviceId& id) override;
  MediaError Play(MediaDeviceId id, const MediaFlags& flags) override;
  MediaError Record(MediaDeviceId id, const MediaFlags& flags) override;
  std::vector<std::string> TakeWarnings() override { return std::exchange(warnings_, {}); }

  // A warning about the set-up, handed over by the next TakeWarnings, as a real backend hands
  // over what it found wrong in its configuration.
  void AddWarning(std::string text) { warnings_.push_back(std::move(text)); }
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
  std::size_t OpenDevices() const { return Devices().size(); }
  Control* DisplayOf(MediaDeviceId id) const;
  // Whether the device plays (or records) now.
  bool Playing(MediaDeviceId id) const;
  bool Recording(MediaDeviceId id) const;

 private:
  using Device = NullMediaDevice;
  void Write(std::string line, const MediaFlags& flags);
  void Received(std::string_view command, MediaDeviceId id, const std::string& arguments,
                const MediaFlags& flags) override;
  // The failure the test asked for this command, used up.
  MediaError Injected(std::string_view command) override;
  std::uint32_t PositionNow(Device& device) override;
  void Halt(Device& device) override;
  void Post(const MediaNotifyHandler& handler, MediaNotify result) override;
  MediaError VideoSize(Device& device, Rect& answer) override;
  MediaError ShowVideo(Device& device) override;
  void Run(Device& device, const MediaFlags& flags, bool record);
  void Finished(MediaDeviceId id);
  void DeliverPosted();

  NullMediaOptions options_;
  std::vector<std::string> log_;
  std::string record_source_;
  std::vector<std::string> warnings_;
  std::map<std::string, MediaError, std::less<>> failures_;
  std::deque<std::pair<MediaNotifyHandler, MediaNotify>> posted_;
  std::unique_ptr<Timer> post_timer_;
};

}  // namespace platform
