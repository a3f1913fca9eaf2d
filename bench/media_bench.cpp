// The popup's sound on the GStreamer media devices: the time from PlaySound's calls (open the
// file, play it) on a 2-second WAV to the first sample the audio sink is handed, and the memory the
// open player holds above the program before it (a counter, in MB). The sink is a small one of
// this program's own that only notes when its first buffer arrives, so no sound card is needed.
#include <benchmark/benchmark.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "app/media/media_player.h"
#include "platform/files/pathmap.h"
#include "platform/gstreamer/gstmedia.h"
#include "platform/gui/gui.h"
#include "platform/headless/headlessgui.h"
#include "platform/media/mediakind.h"

namespace {

// What the sink saw since the last Reset.
struct FirstSample {
  std::mutex mutex;
  std::condition_variable arrived;
  bool seen = false;
  std::chrono::steady_clock::time_point when;

  void Reset() {
    std::lock_guard lock(mutex);
    seen = false;
  }
  void Note() {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    if (seen) return;
    seen = true;
    when = now;
    arrived.notify_all();
  }
  bool Wait(std::chrono::steady_clock::time_point& at) {
    std::unique_lock lock(mutex);
    if (!arrived.wait_for(lock, std::chrono::seconds(10), [&] { return seen; })) return false;
    at = when;
    return true;
  }
} first_sample;

struct BenchSink {
  GstBaseSink parent;
};
struct BenchSinkClass {
  GstBaseSinkClass parent_class;
};

G_DEFINE_TYPE(BenchSink, bench_sink, GST_TYPE_BASE_SINK)

GstFlowReturn BenchSinkRender(GstBaseSink*, GstBuffer*) {
  first_sample.Note();
  return GST_FLOW_OK;
}

void bench_sink_class_init(BenchSinkClass* sink_class) {
  static GstStaticPadTemplate sink_template =
      GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));
  GstElementClass* element_class = GST_ELEMENT_CLASS(sink_class);
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_set_static_metadata(element_class, "Benchmark sink", "Sink/Audio", "Notes the first buffer",
                                        "rusqor");
  GST_BASE_SINK_CLASS(sink_class)->render = BenchSinkRender;
}

void bench_sink_init(BenchSink* sink) { gst_base_sink_set_sync(GST_BASE_SINK(sink), TRUE); }

double ResidentMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

std::string TwoSecondWav() {
  platform::WavSound sound;
  sound.rate = 22050;
  for (int i = 0; i < 2 * 22050; ++i) {
    const auto sample = static_cast<std::int16_t>((i % 50) * 400 - 10000);
    sound.data.push_back(static_cast<std::uint8_t>(sample));
    sound.data.push_back(static_cast<std::uint8_t>(sample >> 8));
  }
  const std::string path = (std::filesystem::temp_directory_path() / "rusqor_media_bench.wav").string();
  platform::WriteWavSound(path, sound);
  return path;
}

struct Setup {
  Setup() {
    platform::SetGui(std::make_shared<platform::HeadlessGui>());
    idle_mb = ResidentMegabytes();
    // The sink is registered before the media system checks the descriptions it is given.
    gst_init(nullptr, nullptr);
    gst_element_register(nullptr, "rusqorbenchsink", GST_RANK_NONE, bench_sink_get_type());
    platform::SetMedia(platform::CreateGstMedia({"rusqorbenchsink", "", "fakesink"}));
    file = platform::FromNativePath(TwoSecondWav());
  }
  double idle_mb = 0;
  std::string file;
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_PlaySoundToFirstSample(benchmark::State& state) {
  Setup& setup = Shared();
  TMCISystem player;
  player.SetDeviceType(kMCIDeviceWaveAudio);
  double open_mb = 0;
  for (auto _ : state) {
    first_sample.Reset();
    const auto start = std::chrono::steady_clock::now();
    player.SetFileName(setup.file);
    player.Open();
    player.SetNotify(true);
    player.Play();
    std::chrono::steady_clock::time_point at;
    if (!first_sample.Wait(at)) {
      state.SkipWithError("the sink got no sample");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(at - start).count());
    open_mb = ResidentMegabytes();
    player.Close();
  }
  state.counters["open_player_MB_above_idle"] = open_mb - setup.idle_mb;
}
BENCHMARK(BM_PlaySoundToFirstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
