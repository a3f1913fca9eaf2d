// GstMedia, GstStart: the media devices on GStreamer, started on a thread of their own.
#include "platform/gstreamer/gstmedia.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/textcodec.h"
#include "platform/gtk/gtkgui.h"
#include "platform/gui/gui.h"
#include "platform/media/mediacommands.h"
#include "platform/media/mediakind.h"

namespace platform {
namespace {

constexpr GstClockTime kMs = GST_MSECOND;
// How long Open waits for a file to be ready to play (its first frames decoded).
constexpr GstClockTime kPrerollTimeout = 5 * GST_SECOND;
// How long Record waits for the capture device's first samples. A device may take a second or two
// to start (a sound server waking it, a headset changing its profile); one that takes longer
// records as it comes.
constexpr auto kRecordStartTimeout = std::chrono::seconds(3);
// The silent test source that autoaudiosrc records from when it finds no capture device.
constexpr const char* kSilentStandIn = "fake-auto-audio-src";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A function run once from the GLib main loop.
void PostToMainLoop(std::function<void()> task) {
  auto* heap = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// A description as one element, its free pads ghosted; nothing (and the reason in error) when
// any part of it cannot be made.
GstElement* ParseBin(const std::string& description, GError** error) {
  return gst_parse_bin_from_description_full(description.c_str(), TRUE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, error);
}

MediaError ErrorOfMessage(GstMessage* message) {
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  MediaError code = media_error::kHardware;
  if (error != nullptr) {
    if (error->domain == GST_RESOURCE_ERROR &&
        (error->code == GST_RESOURCE_ERROR_NOT_FOUND || error->code == GST_RESOURCE_ERROR_OPEN_READ)) {
      code = media_error::kFileNotFound;
    } else if (error->domain == GST_STREAM_ERROR || error->domain == GST_CORE_ERROR) {
      code = media_error::kCannotPlayFile;
    }
    g_error_free(error);
  }
  return code;
}

// Samples from the capture source, filled on its streaming thread.
struct RecordBuffer {
  std::mutex mutex;
  std::vector<std::uint8_t> bytes;
  std::size_t limit = 0;  // 0: no end
  bool limit_reached = false;
  std::function<void()> on_limit;         // posted once when the limit is reached
  std::condition_variable first_samples;  // notified when the first samples arrive
};

GstFlowReturn OnRecordedSample(GstAppSink* sink, gpointer data) {
  auto* buffer = static_cast<RecordBuffer*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (sample == nullptr) return GST_FLOW_EOS;
  GstBuffer* gst_buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  bool post = false;
  if (gst_buffer != nullptr && gst_buffer_map(gst_buffer, &map, GST_MAP_READ)) {
    std::lock_guard lock(buffer->mutex);
    if (!buffer->limit_reached) {
      std::size_t take = map.size;
      if (buffer->limit != 0) take = std::min(take, buffer->limit - buffer->bytes.size());
      if (buffer->bytes.empty() && take > 0) buffer->first_samples.notify_all();
      buffer->bytes.insert(buffer->bytes.end(), map.data, map.data + take);
      if (buffer->limit != 0 && buffer->bytes.size() >= buffer->limit) {
        buffer->limit_reached = true;
        post = true;
      }
    }
    gst_buffer_unmap(gst_buffer, &map);
  }
  gst_sample_unref(sample);
  if (post) PostToMainLoop(buffer->on_limit);
  return GST_FLOW_OK;
}

class GstMedia;

struct Device : MediaDeviceState {
  // Made at open (none for a device without a file): for wave audio, a pipeline that plays the
  // device's sound from memory (the samples go in through `samples`); else playbin on the file.
  GstElement* player = nullptr;
  GstElement* samples = nullptr;  // the wave player's appsrc, owned by the pipeline
  guint player_watch = 0;
  GstElement* recorder = nullptr;
  guint recorder_watch = 0;
  std::unique_ptr<RecordBuffer> recorded;
  GtkWidget* video_widget = nullptr;  // the gtksink's widget, owned by the sink
};

// Why a description cannot stand for an element that takes sound in (GST_PAD_SINK) or gives it
// out (GST_PAD_SRC): GStreamer's reason for one that does not parse, or the missing pad; empty
// when it can.
std::string UnusableReason(const std::string& description, GstPadDirection direction) {
  GError* error = nullptr;
  GstElement* bin = ParseBin(description, &error);
  std::string reason;
  if (bin == nullptr) {
    reason = error != nullptr && error->message != nullptr ? error->message : "it does not describe an element";
  } else {
    // A bin of our own, which no other thread sees yet.
    const bool has_pad = direction == GST_PAD_SINK ? bin->numsinkpads > 0 : bin->numsrcpads > 0;
    if (!has_pad)
      reason = direction == GST_PAD_SINK ? "it has no input to take sound" : "it has no output to give sound";
    gst_object_unref(gst_object_ref_sink(bin));
  }
  if (error != nullptr) g_error_free(error);
  return reason;
}

// GStreamer starts on a thread of its own, so that the scan of its plugins (a few tens of
// milliseconds, more when its registry cache is cold) keeps off the program's start-up. The
// descriptions of the options are checked there, and the elements that playing a wave sound needs
// are made once there too, which loads their plugins before the first click. Playbin and the
// plugins it pulls in (about a megabyte) load when the first other media file opens. The first
// command that needs GStreamer waits for the start to finish.
class GstStart {
 public:
  explicit GstStart(const GstMediaOptions& options) : usable_(options), thread_([this] { Run(); }) {}
  ~GstStart() {
    if (thread_.joinable()) thread_.join();
  }
  GstStart(const GstStart&) = delete;
  GstStart& operator=(const GstStart&) = delete;

  // Waits for the start; false when GStreamer cannot start, which is said once among the
  // warnings, so that the learner sees why no sound plays.
  bool Ready() {
    if (thread_.joinable()) {
      thread_.join();
      if (!error_.empty()) {
        std::lock_guard lock(warnings_mutex_);
        warnings_.push_back(
            Utf8ToCp1251("GStreamer could not start: " + error_ + "; sounds and videos are not played."));
      }
    }
    return error_.empty();
  }

  // The descriptions to build from, after Ready: an unusable one gave way to its default. The
  // start thread wrote them before it ended, and Ready joined it.
  const GstMediaOptions& Usable() const { return usable_; }

  // The warnings of the start so far; the thread may still be adding to them.
  std::vector<std::string> TakeWarnings() {
    std::lock_guard lock(warnings_mutex_);
    return std::exchange(warnings_, {});
  }

 private:
  void Run() {
    // A cold registry is scanned here rather than by a helper process: GLib 2.74 opens the pipes
    // to a process it spawns without close-on-exec, so a web process that WebKit spawns meanwhile
    // on the main thread keeps their ends, the wait for the helper's start never ends, and with
    // it the first media command and the program's exit.
    gst_registry_fork_set_enabled(FALSE);
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      error_ = error != nullptr && error->message != nullptr ? error->message : "unknown reason";
      if (error != nullptr) g_error_free(error);
      return;
    }
    Check("RUSQOR_AUDIO_SINK", usable_.audio_sink, GST_PAD_SINK, "the sound goes to " + usable_.default_audio_sink);
    Check("RUSQOR_AUDIO_SOURCE", usable_.audio_source, GST_PAD_SRC,
          "recordings come from " + usable_.default_audio_source);
    Check("RUSQOR_VIDEO_SINK", usable_.video_sink, GST_PAD_SINK, "videos are shown in their window");
    if (usable_.audio_sink.empty()) usable_.audio_sink = usable_.default_audio_sink;
    if (usable_.audio_source.empty()) usable_.audio_source = usable_.default_audio_source;

    for (const char* factory : {"appsrc", "audioconvert", "audioresample"}) {
      if (GstElement* element = gst_element_factory_make(factory, nullptr))
        gst_object_unref(gst_object_ref_sink(element));
    }
    if (GstElement* element = ParseBin(usable_.audio_sink, &error)) gst_object_unref(gst_object_ref_sink(element));
    if (error != nullptr) g_error_free(error);
  }

  // An unusable description is dropped, so that the default takes its place, and said.
  void Check(const char* variable, std::string& description, GstPadDirection direction, const std::string& instead) {
    if (description.empty()) return;
    const std::string reason = UnusableReason(description, direction);
    if (reason.empty()) return;
    std::string warning =
        std::string(variable) + " \"" + description + "\" cannot be used: " + reason + "; " + instead + " instead.";
    description.clear();
    std::lock_guard lock(warnings_mutex_);
    warnings_.push_back(Utf8ToCp1251(warning));
  }

  GstMediaOptions usable_;
  std::string error_;
  std::mutex warnings_mutex_;
  std::vector<std::string> warnings_;
  std::thread thread_;  // last: the thread uses the members above
};

class GstMedia final : public MediaCommands<Device> {
 public:
  explicit GstMedia(const GstMediaOptions& options) : start_(options) {}
  ~GstMedia() override {
    for (const auto& [id, device] : Devices()) Release(*device);
  }

  MediaError Open(const MediaOpenRequest& request, const MediaFlags& flags, MediaDeviceId& id) override;
  MediaError Play(MediaDeviceId id, const MediaFlags& flags) override;
  MediaError Record(MediaDeviceId id, const MediaFlags& flags) override;
  std::vector<std::string> TakeWarnings() override { return start_.TakeWarnings(); }

 private:
  // Only after start_.Ready(), which every command that builds from them has passed.
  const GstMediaOptions& Options() const { return start_.Usable(); }
  // Reports from the streaming side find the device again by id, and nothing once it is gone.
  std::function<void()> OnDevice(MediaDeviceId id, std::function<void(Device&)> action) {
    return [alive = std::weak_ptr<GstMedia*>(alive_), id, action = std::move(action)] {
      const auto media = alive.lock();
      if (!media) return;
      if (Device* device = (*media)->Find(id)) action(*device);
    };
  }
  guint Watch(GstElement* pipeline, MediaDeviceId id);
  void OnBusMessage(Device& device, GstMessage* message);
  MediaError MakePlayer(Device& device);
  MediaError MakeWavePlayer(Device& device);
  GstElement* MakeAudioSink(GError** error) const;
  std::uint32_t PositionNow(Device& device) override;
  void Halt(Device& device) override;
  void Post(const MediaNotifyHandler& handler, MediaNotify result) override {
    if (!handler) return;
    PostToMainLoop([handler, result] { Gui().Dispatch([&] { handler(result); }); });
  }
  void Released(Device& device) override { Release(device); }
  void Release(Device& device);
  MediaError VideoSize(Device& device, Rect& answer) override;
  MediaError ShowVideo(Device& device) override;
  void MoveVideo(Device& device) override;

  GstStart start_;
  std::shared_ptr<GstMedia*> alive_ = std::make_shared<GstMedia*>(this);
};

guint GstMedia::Watch(GstElement* pipeline, MediaDeviceId id) {
  GstBus* bus = gst_element_get_bus(pipeline);
  auto* handler =
      new std::function<void(GstMessage*)>([alive = std::weak_ptr<GstMedia*>(alive_), id](GstMessage* message) {
        const auto media = alive.lock();
        if (!media) return;
        if (Device* device = (*media)->Find(id)) (*media)->OnBusMessage(*device, message);
      });
  const guint watch = gst_bus_add_watch_full(
      bus, G_PRIORITY_DEFAULT,
      [](GstBus*, GstMessage* message, gpointer data) -> gboolean {
        (*static_cast<std::function<void(GstMessage*)>*>(data))(message);
        return G_SOURCE_CONTINUE;
      },
      handler, [](gpointer data) { delete static_cast<std::function<void(GstMessage*)>*>(data); });
  gst_object_unref(bus);
  return watch;
}

void GstMedia::OnBusMessage(Device& device, GstMessage* message) {
  const bool from_player = device.player != nullptr && GST_MESSAGE_SRC(message) == GST_OBJECT(device.player);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      if (device.mode == Device::Mode::Playing && from_player) {
        device.mode = Device::Mode::Stopped;
        device.position = device.run_to;
        gst_element_set_state(device.player, GST_STATE_PAUSED);
        Settle(device, MediaNotify::Successful);
      }
      break;
    case GST_MESSAGE_ERROR:
      if (device.mode != Device::Mode::Stopped) {
        Halt(device);
        Settle(device, MediaNotify::Failure);
      }
      break;
    default: break;
  }
}

void GstMedia::Release(Device& device) {
  if (device.recorder != nullptr) {
    gst_element_set_state(device.recorder, GST_STATE_NULL);
    g_source_remove(device.recorder_watch);
    gst_object_unref(device.recorder);
    device.recorder = nullptr;
  }
  if (device.player != nullptr) {
    gst_element_set_state(device.player, GST_STATE_NULL);
    g_source_remove(device.player_watch);
    if (device.video_widget != nullptr) {
      if (GtkWidget* parent = gtk_widget_get_parent(device.video_widget)) {
        gtk_container_remove(GTK_CONTAINER(parent), device.video_widget);
      }
      g_object_unref(device.video_widget);
      device.video_widget = nullptr;
    }
    gst_object_unref(device.player);
    device.player = nullptr;
    device.samples = nullptr;
  }
}

GstElement* GstMedia::MakeAudioSink(GError** error) const { return ParseBin(Options().audio_sink, error); }

// A wave file's samples are in memory already (read at open): they go straight to the sound
// card, with no file read, no type finding and no decoder to set up, so that a sound starts within
// a few milliseconds of Play.
MediaError GstMedia::MakeWavePlayer(Device& device) {
  const WavSound& sound = device.sound;
  if (sound.bits != 8 && sound.bits != 16) return media_error::kCannotPlayFile;
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("appsrc", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GError* error = nullptr;
  GstElement* sink = MakeAudioSink(&error);
  if (error != nullptr) g_clear_error(&error);
  if (pipeline == nullptr || source == nullptr || convert == nullptr || resample == nullptr || sink == nullptr) {
    for (GstElement* element : {pipeline, source, convert, resample, sink}) {
      if (element != nullptr) gst_object_unref(gst_object_ref_sink(element));
    }
    return media_error::kHardware;
  }
  GstCaps* caps =
      gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, sound.bits == 8 ? "U8" : "S16LE", "layout",
                          G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, static_cast<int>(sound.rate), "channels",
                          G_TYPE_INT, static_cast<int>(sound.channels), nullptr);
  g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_STREAM, nullptr);
  gst_caps_unref(caps);
  gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, sink, nullptr);
  if (!gst_element_link_many(source, convert, resample, sink, nullptr) ||
      gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(gst_object_ref_sink(pipeline));
    return media_error::kHardware;
  }
  device.player = GST_ELEMENT(gst_object_ref_sink(pipeline));
  device.samples = source;
  device.player_watch = Watch(device.player, device.id);
  return media_error::kNone;
}

MediaError GstMedia::MakePlayer(Device& device) {
  if (device.kind == MediaKind::WaveAudio) return MakeWavePlayer(device);
  GstElement* player = gst_element_factory_make("playbin", nullptr);
  if (player == nullptr) return media_error::kHardware;
  GError* error = nullptr;
  gchar* uri = gst_filename_to_uri(device.element.c_str(), &error);
  if (uri == nullptr) {
    if (error != nullptr) g_error_free(error);
    gst_object_unref(player);
    return media_error::kFileNotFound;
  }
  g_object_set(player, "uri", uri, nullptr);
  g_free(uri);
  if (GstElement* sink = MakeAudioSink(&error)) g_object_set(player, "audio-sink", sink, nullptr);
  if (error != nullptr) g_clear_error(&error);
  if (device.kind == MediaKind::Video) {
    GstElement* video_sink = nullptr;
    if (!Options().video_sink.empty()) {
      video_sink = ParseBin(Options().video_sink, &error);
      if (error != nullptr) g_clear_error(&error);
    } else if ((video_sink = gst_element_factory_make("gtksink", nullptr)) != nullptr) {
      g_object_get(video_sink, "widget", &device.video_widget, nullptr);
    }
    if (video_sink != nullptr) g_object_set(player, "video-sink", video_sink, nullptr);
  } else {
    // Sound only: no video window, whatever the file holds.
    GstElement* no_video = gst_element_factory_make("fakesink", nullptr);
    if (no_video != nullptr) g_object_set(player, "video-sink", no_video, nullptr);
  }
  device.player = GST_ELEMENT(gst_object_ref_sink(player));
  // Ready to play at once: the first frames are decoded now, so Play only starts the clock.
  gst_element_set_state(device.player, GST_STATE_PAUSED);
  GstState state = GST_STATE_NULL;
  const GstStateChangeReturn result = gst_element_get_state(device.player, &state, nullptr, kPrerollTimeout);
  if (result == GST_STATE_CHANGE_FAILURE || state != GST_STATE_PAUSED) {
    MediaError code = media_error::kCannotPlayFile;
    GstBus* bus = gst_element_get_bus(device.player);
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      code = ErrorOfMessage(message);
      gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(device.player, GST_STATE_NULL);
    gst_object_unref(device.player);
    device.player = nullptr;
    if (device.video_widget != nullptr) {
      g_object_unref(device.video_widget);
      device.video_widget = nullptr;
    }
    return code;
  }
  gint64 duration = 0;
  if (gst_element_query_duration(device.player, GST_FORMAT_TIME, &duration) && duration > 0) {
    device.other_length = static_cast<std::uint32_t>(duration / static_cast<gint64>(kMs));
  }
  device.player_watch = Watch(device.player, device.id);
  return media_error::kNone;
}

MediaError GstMedia::Open(const MediaOpenRequest& request, const MediaFlags& flags, MediaDeviceId& id) {
  if (!start_.Ready()) return media_error::kHardware;
  auto device = std::make_unique<Device>();
  if (const MediaError error = ChooseMediaDevice(request, *device)) return error;
  device->id = NextId();
  if (const MediaError error = ReadMediaElement(*device)) return error;
  // An empty recording file has nothing to play yet; it is played once saved and opened again.
  if (!device->element.empty() && (device->kind != MediaKind::WaveAudio || !device->sound.data.empty())) {
    if (const MediaError error = MakePlayer(*device)) return error;
  }
  return Opened(std::move(device), flags, id);
}

std::uint32_t GstMedia::PositionNow(Device& device) {
  switch (device.mode) {
    case Device::Mode::Stopped: return device.position;
    case Device::Mode::Playing: {
      gint64 position = 0;
      if (!gst_element_query_position(device.player, GST_FORMAT_TIME, &position) || position < 0) {
        return device.run_from;
      }
      auto ms = static_cast<std::uint32_t>(position / static_cast<gint64>(kMs));
      // The wave player is handed only the stretch that plays: its time starts at the stretch.
      if (device.samples != nullptr) ms += device.run_from;
      return std::clamp(ms, device.run_from, device.run_to);
    }
    case Device::Mode::Recording: {
      std::lock_guard lock(device.recorded->mutex);
      const std::uint64_t frames = device.recorded->bytes.size() / std::max(1u, device.sound.BytesPerFrame());
      return device.run_from + static_cast<std::uint32_t>(frames * 1000 / std::max(1u, device.sound.rate));
    }
  }
  return device.position;
}

void GstMedia::Halt(Device& device) {
  if (device.mode == Device::Mode::Stopped) return;
  if (device.mode == Device::Mode::Playing) {
    device.position = PositionNow(device);
    gst_element_set_state(device.player, GST_STATE_PAUSED);
  } else {
    // The source's thread ends with the pipeline; what it delivered is complete afterwards.
    gst_element_set_state(device.recorder, GST_STATE_NULL);
    g_source_remove(device.recorder_watch);
    gst_object_unref(device.recorder);
    device.recorder = nullptr;
    device.KeepRecorded(std::move(device.recorded->bytes));
    device.recorded.reset();
    device.position = device.sound.LengthMs();
  }
  device.mode = Device::Mode::Stopped;
}

MediaError GstMedia::Play(MediaDeviceId id, const MediaFlags& flags) {
  Device* device = nullptr;
  if (const MediaError error = Begin("play", id, {}, flags, device)) return error;
  const std::uint32_t length = device->Length();
  Halt(*device);
  const std::uint32_t from = flags.from.value_or(device->position);
  if (const MediaError error = CheckMediaRange(length, from, flags.to, false)) return error;
  const std::uint32_t to = flags.to.value_or(length);
  Settle(*device, flags.notify ? MediaNotify::Superseded : MediaNotify::Aborted);
  device->run_from = from;
  device->run_to = to;
  device->position = from;
  device->notify_owed = flags.notify;
  if (device->player == nullptr || from == to) {
    // Nothing to play: done at once.
    device->position = to;
    Settle(*device, MediaNotify::Successful);
    return media_error::kNone;
  }
  if (device->samples != nullptr) {
    // Back to the start of a stream (what an earlier play left queued is dropped), then the
    // stretch and its end go in; the sink starts as soon as the first samples reach it.
    const WavSound& sound = device->sound;
    const std::size_t first = sound.ByteOffset(from);
    const std::size_t last = to < length ? sound.ByteOffset(to) : sound.data.size();
    GstBuffer* buffer = gst_buffer_new_memdup(sound.data.data() + first, last - first);
    // Timed, so that a sink that keeps time reports the end when the stretch has played.
    GST_BUFFER_PTS(buffer) = 0;
    GST_BUFFER_DURATION(buffer) =
        gst_util_uint64_scale((last - first) / std::max(1u, sound.BytesPerFrame()), GST_SECOND, sound.rate);
    if (gst_element_set_state(device->player, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE ||
        gst_element_set_state(device->player, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
        gst_app_src_push_buffer(GST_APP_SRC(device->samples), buffer) != GST_FLOW_OK ||
        gst_app_src_end_of_stream(GST_APP_SRC(device->samples)) != GST_FLOW_OK) {
      device->notify_owed = false;
      return media_error::kHardware;
    }
    device->mode = Device::Mode::Playing;
    return media_error::kNone;
  }
  const bool seeked = gst_element_seek(device->player, 1.0, GST_FORMAT_TIME,
                                       static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                       GST_SEEK_TYPE_SET, static_cast<gint64>(from) * kMs, GST_SEEK_TYPE_SET,
                                       to < length ? static_cast<gint64>(to) * kMs : -1);
  if (!seeked || gst_element_set_state(device->player, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    device->notify_owed = false;
    return media_error::kHardware;
  }
  device->mode = Device::Mode::Playing;
  return media_error::kNone;
}

MediaError GstMedia::Record(MediaDeviceId id, const MediaFlags& flags) {
  Device* device = nullptr;
  if (const MediaError error = Begin("record", id, {}, flags, device)) return error;
  if (device->kind != MediaKind::WaveAudio) return media_error::kUnsupportedFunction;
  Halt(*device);
  const std::uint32_t from = flags.from.value_or(device->position);
  if (const MediaError error = CheckMediaRange(device->Length(), from, flags.to, true)) return error;

  const WavSound& sound = device->sound;
  const std::string caps = std::string("audio/x-raw,format=") + (sound.bits == 8 ? "U8" : "S16LE") +
                           ",layout=interleaved,rate=" + std::to_string(sound.rate) +
                           ",channels=" + std::to_string(sound.channels);
  const std::string description = Options().audio_source + " ! audioconvert ! audioresample ! capsfilter caps=\"" +
                                  caps + "\" ! appsink name=take sync=false";
  GError* error = nullptr;
  GstElement* recorder = gst_parse_launch(description.c_str(), &error);
  if (error != nullptr) {
    g_error_free(error);
    if (recorder != nullptr) gst_object_unref(recorder);
    return media_error::kHardware;
  }
  // The source picks its device on the way to READY. Without any device autoaudiosrc records
  // silence in its place, which the learner would take for a recording without a mark: that is
  // no microphone, and said as such.
  GstElement* stand_in = nullptr;
  if (gst_element_set_state(recorder, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE ||
      (stand_in = gst_bin_get_by_name(GST_BIN(recorder), kSilentStandIn)) != nullptr) {
    if (stand_in != nullptr) gst_object_unref(stand_in);
    gst_element_set_state(recorder, GST_STATE_NULL);
    gst_object_unref(recorder);
    return media_error::kHardware;
  }
  auto buffer = std::make_unique<RecordBuffer>();
  if (flags.to) {
    WavSound span = sound;
    span.data.assign(static_cast<std::size_t>(static_cast<std::uint64_t>(*flags.to - from) * sound.rate / 1000 *
                                              sound.BytesPerFrame()),
                     0);
    buffer->limit = std::max<std::size_t>(span.data.size(), 1);
  }
  buffer->on_limit = OnDevice(id, [this](Device& reached) {
    if (reached.mode != Device::Mode::Recording) return;
    Halt(reached);
    Settle(reached, MediaNotify::Successful);
  });
  GstElement* sink = gst_bin_get_by_name(GST_BIN(recorder), "take");
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = OnRecordedSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, buffer.get(), nullptr);
  gst_object_unref(sink);

  Settle(*device, flags.notify ? MediaNotify::Superseded : MediaNotify::Aborted);
  device->recorded = std::move(buffer);
  device->recorder = recorder;
  device->recorder_watch = Watch(recorder, id);
  device->run_from = from;
  device->run_to = flags.to.value_or(0);
  device->position = from;
  device->notify_owed = flags.notify;
  device->mode = Device::Mode::Recording;
  if (gst_element_set_state(recorder, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    device->notify_owed = false;
    Halt(*device);
    return media_error::kHardware;
  }
  // The recording starts when the device delivers, not when it was asked to: the caller times the
  // recording from here, and a device that starts late would otherwise cut the learner's word
  // short, or leave nothing of it.
  RecordBuffer& taken = *device->recorded;
  std::unique_lock lock(taken.mutex);
  taken.first_samples.wait_for(lock, kRecordStartTimeout, [&] { return !taken.bytes.empty() || taken.limit_reached; });
  return media_error::kNone;
}

MediaError GstMedia::VideoSize(Device& device, Rect& answer) {
  if (device.player == nullptr) return media_error::kUnsupportedFunction;
  GstPad* pad = nullptr;
  g_signal_emit_by_name(device.player, "get-video-pad", 0, &pad);
  if (pad == nullptr) return media_error::kUnsupportedFunction;
  GstCaps* caps = gst_pad_get_current_caps(pad);
  gst_object_unref(pad);
  if (caps == nullptr) return media_error::kUnsupportedFunction;
  gint width = 0;
  gint height = 0;
  const GstStructure* structure = gst_caps_get_structure(caps, 0);
  gst_structure_get_int(structure, "width", &width);
  gst_structure_get_int(structure, "height", &height);
  gst_caps_unref(caps);
  answer = {0, 0, width, height};
  return media_error::kNone;
}

MediaError GstMedia::ShowVideo(Device& device) {
  if (device.video_widget == nullptr) return media_error::kNone;  // a sink of its own, as the options said
  Control* display = device.display;
  const auto* native = dynamic_cast<const gtk::NativeControl*>(display);
  if (native == nullptr || native->ChildLayout() == nullptr) return media_error::kNoWindow;
  if (GtkWidget* parent = gtk_widget_get_parent(device.video_widget)) {
    gtk_container_remove(GTK_CONTAINER(parent), device.video_widget);
  }
  device.destination = {0, 0, display->Width(), display->Height()};
  gtk_fixed_put(GTK_FIXED(native->ChildLayout()), device.video_widget, 0, 0);
  gtk_widget_set_size_request(device.video_widget, display->Width(), display->Height());
  gtk_widget_show(device.video_widget);
  return media_error::kNone;
}

void GstMedia::MoveVideo(Device& device) {
  if (device.video_widget == nullptr) return;
  const Rect& destination = device.destination;
  if (GtkWidget* parent = gtk_widget_get_parent(device.video_widget)) {
    gtk_fixed_move(GTK_FIXED(parent), device.video_widget, destination.left, destination.top);
  }
  gtk_widget_set_size_request(device.video_widget, std::max(1, destination.width), std::max(1, destination.height));
}

}  // namespace

GstMediaOptions GstMediaOptionsFromEnvironment() {
  return {Environment("RUSQOR_AUDIO_SINK"), Environment("RUSQOR_AUDIO_SOURCE"), Environment("RUSQOR_VIDEO_SINK")};
}

std::shared_ptr<MediaSystem> CreateGstMedia(const GstMediaOptions& options) {
  return std::make_shared<GstMedia>(options);
}

}  // namespace platform
