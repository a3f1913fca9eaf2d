// The GStreamer media devices on the desktop backend's main loop, playing into a synchronised fake
// sink and recording from a test source, as on a machine without a sound card.
#include "platform/gstreamer/gstmedia.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtktest.h"
#include "platform/gtk/gtkgui.h"
#include "platform/gui/gui.h"
#include "platform/media/mediakind.h"

namespace {

// Builds MediaFlags from its four parts; the tests pass kWait where they read a call's answer at
// once, and kNotify where they wait on the main loop for the open request's notify callback.
platform::MediaFlags Flags(bool wait, bool notify, std::optional<std::uint32_t> from = std::nullopt,
                           std::optional<std::uint32_t> to = std::nullopt) {
  platform::MediaFlags flags;
  flags.wait = wait;
  flags.notify = notify;
  flags.from = from;
  flags.to = to;
  return flags;
}
const platform::MediaFlags kWait = Flags(true, false);
const platform::MediaFlags kNotify = Flags(false, true);

// Each notify callback appends its result here in arrival order; on_main_thread starts true and is
// cleared by any callback that runs on another thread than the one that built the fixture.
struct Report {
  std::vector<platform::MediaNotify> results;
  bool on_main_thread = true;
};

struct GstMediaFixture : ::testing::Test {
  std::shared_ptr<platform::MediaSystem> media;
  Report report;
  // Taken when the fixture is built, on the test's own thread, which is also the thread that turns
  // the main loop in gtktest::WaitFor.
  std::thread::id main_thread = std::this_thread::get_id();

  void SetUp() override {
    // sync=true makes the fake sink consume at the clock's pace, so a 200 ms sound takes about 200
    // ms to end, and is-live makes the test source deliver in real time.
    media = platform::CreateGstMedia({"fakesink sync=true", "audiotestsrc is-live=true", "fakesink"});
  }

  // Writes silence at 22050 Hz with two bytes per frame: 200 ms gives 22050*200/1000 = 4410
  // frames, 8820 bytes, and 0 ms gives an empty file that a recording can fill.
  std::string WriteSound(const std::string& name, std::uint32_t milliseconds) {
    platform::WavSound sound;
    sound.rate = 22050;
    sound.data.assign(static_cast<std::size_t>(22050u * milliseconds / 1000 * 2), 0);
    const std::string path = (gtktest::Scratch() / name).string();
    EXPECT_TRUE(platform::WriteWavSound(path, sound));
    return path;
  }

  // EXPECT rather than ASSERT, so a failed open still returns, with id left at 0, and the test
  // goes on to fail at its next call.
  platform::MediaDeviceId OpenDevice(const std::string& path) {
    platform::MediaOpenRequest request;
    request.device_type = "WaveAudio";
    request.element = path;
    // The callback pushes into the fixture's report, so it must not outlive the fixture.
    request.notify = [this](platform::MediaNotify result) {
      report.results.push_back(result);
      if (std::this_thread::get_id() != main_thread) report.on_main_thread = false;
    };
    platform::MediaDeviceId id = 0;
    EXPECT_EQ(media->Open(request, kWait, id), platform::media_error::kNone);
    return id;
  }

  std::uint32_t Status(platform::MediaDeviceId id, platform::MediaStatusItem item) {
    std::uint32_t answer = 0;
    EXPECT_EQ(media->Status(id, item, kWait, answer), platform::media_error::kNone);
    return answer;
  }
};

// The 4410 frames written for 200 ms are read back as a length of 200 ms.
TEST_F(GstMediaFixture, TheEndOfAPlayIsReportedOnTheGuiThread) {
  const auto id = OpenDevice(WriteSound("short.wav", 200));
  EXPECT_EQ(media->TakeWarnings(), std::vector<std::string>{}) << "every description could be used";
  EXPECT_EQ(Status(id, platform::MediaStatusItem::Length), 200u);
  ASSERT_EQ(media->Play(id, kNotify), platform::media_error::kNone);
  ASSERT_TRUE(gtktest::WaitFor([&] { return !report.results.empty(); }));
  EXPECT_EQ(report.results, std::vector<platform::MediaNotify>{platform::MediaNotify::Successful});
  EXPECT_TRUE(report.on_main_thread);
  // After a play runs to its end, the position stands at the length.
  EXPECT_EQ(Status(id, platform::MediaStatusItem::Position), 200u);
  // Played again from a position, to a position.
  ASSERT_EQ(media->Play(id, Flags(false, true, 50, 120)), platform::media_error::kNone);
  // The second play covers 50 to 120 ms and ends with the position at its "to" value.
  ASSERT_TRUE(gtktest::WaitFor([&] { return report.results.size() == 2; }));
  EXPECT_EQ(Status(id, platform::MediaStatusItem::Position), 120u);
  EXPECT_EQ(media->Close(id, kWait), platform::media_error::kNone);
}

// A 3000 ms sound is long enough that Stop lands before its end, so the position stays below 3000
// and the pending notify reports Aborted.
TEST_F(GstMediaFixture, StopAndCloseAbortAPlay) {
  const auto id = OpenDevice(WriteSound("long.wav", 3000));
  ASSERT_EQ(media->Play(id, kNotify), platform::media_error::kNone);
  ASSERT_EQ(media->Stop(id, kWait), platform::media_error::kNone);
  EXPECT_LT(Status(id, platform::MediaStatusItem::Position), 3000u);
  ASSERT_TRUE(gtktest::WaitFor([&] { return !report.results.empty(); }));
  EXPECT_EQ(report.results, std::vector<platform::MediaNotify>{platform::MediaNotify::Aborted});
  // Closing a device while it plays also aborts the play, which sends the second notify.
  ASSERT_EQ(media->Play(id, kNotify), platform::media_error::kNone);
  EXPECT_EQ(media->Close(id, kWait), platform::media_error::kNone);
  ASSERT_TRUE(gtktest::WaitFor([&] { return report.results.size() == 2; }));
  EXPECT_EQ(report.results.back(), platform::MediaNotify::Aborted);
  std::uint32_t answer = 0;
  // Once closed, the id is refused.
  EXPECT_EQ(media->Status(id, platform::MediaStatusItem::Length, kWait, answer),
            platform::media_error::kInvalidDeviceId);
}

// Records onto an empty file; a "to" of 300 ends the recording by itself after 300 ms, and the
// notify reports Successful.
TEST_F(GstMediaFixture, ARecordingRunsToItsEndAndIsSavedInTheFilesFormat) {
  const std::string path = WriteSound("orv_rec.wav", 0);
  const auto id = OpenDevice(path);
  ASSERT_EQ(media->Record(id, Flags(false, true, std::nullopt, 300)), platform::media_error::kNone);
  ASSERT_TRUE(gtktest::WaitFor([&] { return !report.results.empty(); }));
  EXPECT_EQ(report.results, std::vector<platform::MediaNotify>{platform::MediaNotify::Successful});
  EXPECT_EQ(Status(id, platform::MediaStatusItem::Length), 300u);
  ASSERT_EQ(media->Save(id, path, kWait), platform::media_error::kNone);
  media->Close(id, kWait);
  const auto saved = platform::ReadWavSound(path);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->rate, 22050u);
  EXPECT_EQ(saved->channels, 1);
  EXPECT_EQ(saved->bits, 16);
  // 22050*300/1000 = 6615 frames, in the rate, channels and bits of the file written at the start.
  EXPECT_EQ(saved->Frames(), 22050u * 300 / 1000);
  // The test source is a sine: something was taken from it.
  EXPECT_NE(std::count(saved->data.begin(), saved->data.end(), 0), static_cast<long>(saved->data.size()));
}

// Each of the three bad descriptions gives exactly one warning, in the order sink, source, video
// sink, and the defaults are used in their place.
TEST_F(GstMediaFixture, AnUnusableDescriptionIsSaidOnceAndItsDefaultPlaysAndRecords) {
  platform::GstMediaOptions options;
  // Does not parse, because its first element does not exist.
  options.audio_sink = "nosuchelement ! x";
  options.audio_source = "fakesink";  // it parses, but gives no sound
  // Parses, but its property value cannot be set.
  options.video_sink = "fakesink sync=maybe";
  options.default_audio_sink = "fakesink sync=true";
  options.default_audio_source = "audiotestsrc is-live=true";
  media = platform::CreateGstMedia(options);
  const auto id = OpenDevice(WriteSound("default.wav", 100));

  const std::vector<std::string> warnings = media->TakeWarnings();
  struct Expected {
    std::string named;   // the variable and its description
    std::string reason;  // GStreamer's, or the missing pad
  };
  const std::vector<Expected> expected = {
      {"RUSQOR_AUDIO_SINK \"nosuchelement ! x\"", "no element \"nosuchelement\""},
      {"RUSQOR_AUDIO_SOURCE \"fakesink\"", "no output"},
      {"RUSQOR_VIDEO_SINK \"fakesink sync=maybe\"", "could not set property \"sync\""},
  };
  // Matching is by substring, so the wording around the name and the reason may change.
  ASSERT_EQ(warnings.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NE(warnings[i].find(expected[i].named), std::string::npos) << warnings[i];
    EXPECT_NE(warnings[i].find(expected[i].reason), std::string::npos) << warnings[i];
  }
  EXPECT_NE(warnings[0].find("fakesink sync=true"), std::string::npos) << "names what is used instead";
  // TakeWarnings empties the list, so a second call returns nothing.
  EXPECT_EQ(media->TakeWarnings(), std::vector<std::string>{}) << "each warning is handed over once";

  ASSERT_EQ(media->Play(id, kNotify), platform::media_error::kNone);
  ASSERT_TRUE(gtktest::WaitFor([&] { return !report.results.empty(); }));
  EXPECT_EQ(report.results.back(), platform::MediaNotify::Successful);
  // Records through the default source, since the named one has no output pad.
  ASSERT_EQ(media->Record(id, Flags(false, true, std::nullopt, 100)), platform::media_error::kNone);
  ASSERT_TRUE(gtktest::WaitFor([&] { return report.results.size() == 2; }));
  EXPECT_EQ(report.results.back(), platform::MediaNotify::Successful);
  EXPECT_EQ(Status(id, platform::MediaStatusItem::Length), 100u);
  EXPECT_EQ(media->Close(id, kWait), platform::media_error::kNone);
}

// A file that does not exist and one that exists but holds no playable sound give different
// errors; the .wav with a RIFF/WAVE start but junk after it is refused like the .ogg.
TEST_F(GstMediaFixture, FilesThatCannotBePlayedAreRefused) {
  gtktest::WriteFile(gtktest::Scratch() / "noise.ogg", "not a sound at all");
  gtktest::WriteFile(gtktest::Scratch() / "bad.wav", "RIFF....WAVEjunk");
  struct Case {
    std::string file;
    platform::MediaError error;
  };
  for (const Case& c : {Case{"missing.wav", platform::media_error::kFileNotFound},
                        Case{"noise.ogg", platform::media_error::kCannotPlayFile},
                        Case{"bad.wav", platform::media_error::kCannotPlayFile}}) {
    // device_type is left unset here, unlike in OpenDevice.
    platform::MediaOpenRequest request;
    request.element = (gtktest::Scratch() / c.file).string();
    platform::MediaDeviceId id = 0;
    EXPECT_EQ(media->Open(request, kWait, id), c.error) << c.file;
  }
}

}  // namespace

namespace {

// A short Ogg Theora video made with GStreamer itself.
std::string MakeVideo(const std::string& name) {
  // Fifteen buffers at 15 frames per second make one second of 160x120 video, which the test later
  // reads back as its source rectangle.
  const std::string path = (gtktest::Scratch() / name).string();
  const std::string description =
      "videotestsrc num-buffers=15 ! video/x-raw,width=160,height=120,framerate=15/1 ! "
      "theoraenc ! oggmux ! filesink location=\"" +
      path + "\"";
  // gst_parse_launch gives null when the description cannot be built, for example when an element
  // is not installed; the empty return then fails the test's assertion.
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) return {};
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Blocks for up to ten seconds for end of stream or an error; only end of stream counts as made,
  // and a time-out gives a null message.
  GstMessage* end = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool made = end != nullptr && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
  if (end != nullptr) gst_message_unref(end);
  gst_object_unref(bus);
  // The pipeline is set to the NULL state before its last reference is dropped, as GStreamer
  // requires for a running pipeline.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return made ? path : std::string();
}

TEST(GstMediaVideo, AVideoPlaysInsideThePanelHandedOver) {
  // Only the audio sink is described; the video is drawn into the panel handed over with Window.
  auto media = platform::CreateGstMedia({"fakesink sync=true", "", ""});
  const std::string video = MakeVideo("intro.ogv");
  ASSERT_FALSE(video.empty()) << "no video could be made";
  auto form = platform::Gui().CreateForm("FormDisplay");
  form->SetBounds({0, 0, 400, 300});
  platform::Panel& panel = form->AddPanel("Panel1");
  panel.SetBounds({20, 20, 320, 240});
  form->Show();

  std::vector<platform::MediaNotify> results;
  platform::MediaOpenRequest request;
  request.element = video;
  request.notify = [&](platform::MediaNotify result) { results.push_back(result); };
  platform::MediaDeviceId id = 0;
  ASSERT_EQ(media->Open(request, kWait, id), platform::media_error::kNone);
  std::uint32_t answer = 0;
  EXPECT_EQ(media->DeviceCaps(id, platform::MediaCapsItem::HasVideo, kWait, answer), platform::media_error::kNone);
  EXPECT_EQ(answer, 1u);
  platform::Rect source;
  ASSERT_EQ(media->Where(id, platform::MediaRectKind::Source, kWait, source), platform::media_error::kNone);
  // The source rectangle is the video's own frame size.
  EXPECT_EQ(source, (platform::Rect{0, 0, 160, 120}));
  ASSERT_EQ(media->Window(id, &panel, kWait), platform::media_error::kNone);
  ASSERT_EQ(media->Put(id, {0, 0, 320, 240}, kWait), platform::media_error::kNone);
  // The picture is a widget of its own inside the panel, placed where Put said.
  auto* native = dynamic_cast<platform::gtk::NativeControl*>(&panel);
  ASSERT_NE(native, nullptr);
  // The video widget is taken to be the child of the panel's layout that has no platform control
  // of its own; when there are several, the last wins, and when there is none the width is 0.
  auto video_width = [&] {
    int width = 0;
    GList* children = gtk_container_get_children(GTK_CONTAINER(native->ChildLayout()));
    for (GList* item = children; item != nullptr; item = item->next) {
      if (platform::gtk::ControlOf(GTK_WIDGET(item->data)) == nullptr) {
        width = gtk_widget_get_allocated_width(GTK_WIDGET(item->data));
      }
    }
    g_list_free(children);
    return width;
  };
  ASSERT_EQ(media->Play(id, kNotify), platform::media_error::kNone);
  // EXPECT, not ASSERT, so a picture that never reaches 320 pixels still lets the play finish and
  // the device close.
  EXPECT_TRUE(gtktest::WaitFor([&] { return video_width() == 320; }));
  ASSERT_TRUE(gtktest::WaitFor([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<platform::MediaNotify>{platform::MediaNotify::Successful});
  // Closed before the form goes out of scope, so the device no longer draws into the panel when it
  // is destroyed.
  EXPECT_EQ(media->Close(id, kWait), platform::media_error::kNone);
}

}  // namespace
