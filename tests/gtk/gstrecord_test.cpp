// Recording from capture sources that behave as real microphones do: one that is not there, and one
// that takes a while to start, each stood in for by a GStreamer description that needs no sound card.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "gtktest.h"
#include "platform/gstreamer/gstmedia.h"
#include "platform/media/mediakind.h"

namespace {

using Clock = std::chrono::steady_clock;

platform::MediaFlags Flags(bool wait) {
  platform::MediaFlags flags;
  flags.wait = wait;
  return flags;
}

// A device that plays nothing and the recording file of the phonetics view, opened on the source.
struct Recorder {
  std::shared_ptr<platform::MediaSystem> media;
  platform::MediaDeviceId id = 0;

  explicit Recorder(const std::string& source, const std::string& name)
      : media(platform::CreateGstMedia({"fakesink sync=true", source, "fakesink"})) {
    platform::WavSound empty;
    empty.rate = 22050;
    const std::string path = (gtktest::Scratch() / name).string();
    EXPECT_TRUE(platform::WriteWavSound(path, empty));
    platform::MediaOpenRequest request;
    request.device_type = "WaveAudio";
    request.element = path;
    EXPECT_EQ(media->Open(request, Flags(true), id), platform::media_error::kNone);
    EXPECT_EQ(media->TakeWarnings(), std::vector<std::string>{}) << source;
  }
  ~Recorder() { media->Close(id, Flags(true)); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  std::uint32_t Status(platform::MediaStatusItem item) {
    std::uint32_t answer = 0;
    EXPECT_EQ(media->Status(id, item, Flags(true), answer), platform::media_error::kNone);
    return answer;
  }
};

TEST(GstRecordSource, ASourceWithoutADeviceCannotRecord) {
  struct Case {
    std::string source;
    platform::MediaError expected;
    const char* why;
  };
  const std::vector<Case> cases = {
      // Its filter admits no device, as on a machine with neither a sound server nor a sound card:
      // autoaudiosrc then records silence from a test source of its own.
      {"autoaudiosrc filter-caps=audio/x-none", platform::media_error::kHardware, "no microphone is said as such"},
      {"audiotestsrc is-live=true", platform::media_error::kNone, "a source that gives sound records"},
  };
  for (const Case& test : cases) {
    Recorder recorder(test.source, "orv_rec.wav");
    EXPECT_EQ(recorder.media->Record(recorder.id, Flags(false)), test.expected) << test.source << ": " << test.why;
    recorder.media->Stop(recorder.id, Flags(true));
  }
}

// The caller times a recording from the return of Record, as the phonetics view stops it after the
// model's length: a device that gives its first samples two seconds after it was started must not
// eat those two seconds of the learner's recording.
TEST(GstRecordSource, ARecordingStartsWhenTheDeviceDelivers) {
  constexpr auto kStartUp = std::chrono::seconds(2);
  // Paced in real time, its first samples stamped at the end of the start-up: nothing comes
  // before, and nothing of the start-up is handed over late.
  Recorder recorder("audiotestsrc timestamp-offset=" + std::to_string(std::chrono::nanoseconds(kStartUp).count()) +
                        " ! identity sync=true",
                    "late_rec.wav");
  const Clock::time_point asked = Clock::now();
  ASSERT_EQ(recorder.media->Record(recorder.id, Flags(false)), platform::media_error::kNone);
  const Clock::time_point started = Clock::now();
  EXPECT_GE(started - asked, kStartUp - std::chrono::milliseconds(50)) << "Record returned before the device started";
  // Once started, the device delivers: the recording holds its sound from then on.
  EXPECT_TRUE(gtktest::WaitFor([&] { return recorder.Status(platform::MediaStatusItem::Position) >= 300; }, 20000));
  ASSERT_EQ(recorder.media->Stop(recorder.id, Flags(true)), platform::media_error::kNone);
  EXPECT_GE(recorder.Status(platform::MediaStatusItem::Length), 300u);
}

}  // namespace
