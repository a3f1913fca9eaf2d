// Speed, rate and memory of the SF6 file coder beside Opus and Speex on the same speech.
//
// Three minutes of espeak-ng speech (a sentence repeated with sox) at 22050 Hz mono, coded with
// 512-sample frames overlapping by 25 %, and the same speech at 8000 Hz with the reference
// settings of an 8000 Hz coder. Each codec encodes and decodes the same file on one core:
// SF6 in this process (WavToSF6, SF6toWav), the peers as their command-line tools (opusenc and
// opusdec, speexenc and speexdec), timed by the CPU time the child used. Counters: xRT, audio
// seconds coded per second of CPU (best_xRT for the fastest run, which the table uses); kbit/s
// of the coded file. After the runs a table gives each
// codec's peak memory (the largest resident set of a process doing only that job; SF6 runs in
// a child of its own for it) and the ratios of SF6 to each peer. SF6 decoding is also measured
// on 30 s of the same speech: a streamed decoder needs the same memory for both lengths.
//
//   bench_codec_bench [--speech_seconds=180] [benchmark options]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sound/files/file_coding.h"
#include "tests/reference_settings.h"

extern char** environ;

namespace {

struct TProfile {
  std::string Name;  // "22050" or "8000"
  std::int32_t Rate;
  TCoderSettings Settings;
};

TCoderSettings ReferenceSettings() { return testutil::ReferenceCoderSettings<TCoderSettings>(); }

std::vector<TProfile> Profiles() {
  TCoderSettings wide = ReferenceSettings();
  wide.FrameSize = 512;
  wide.HighLimit = 11025;
  return {{"22050", 22050, wide}, {"8000", 8000, ReferenceSettings()}};
}

std::string g_folder;
double g_seconds = 180;
std::string g_self;

std::string Path(const std::string& name) { return g_folder + "/" + name; }
std::string Speech(const TProfile& profile, double seconds = g_seconds) {
  return Path("speech_" + profile.Name + "_" + std::to_string(static_cast<int>(seconds)) + ".wav");
}

struct TChildResult {
  int Status = -1;
  double CpuSeconds = 0;
  long PeakKb = 0;
};

// Runs a program with its output thrown away and reports the CPU time and peak memory it used.
// The peak comes from GNU time, a small process in between: a child's peak resident set counts
// what it had before it became the program, and a child of this benchmark starts with all of
// this benchmark's pages.
TChildResult Run(const std::vector<std::string>& arguments) {
  const std::string peak_file = g_folder + "/peak.txt";
  std::vector<std::string> command = {"/usr/bin/time", "-f", "%M", "-o", peak_file};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  TChildResult result;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
      result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
  }
  if (std::FILE* peak = std::fopen(peak_file.c_str(), "r")) {
    if (std::fscanf(peak, "%ld", &result.PeakKb) != 1) result.PeakKb = 0;
    std::fclose(peak);
  }
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

bool MakeSpeech() {
  const std::string sentence =
      "The learner listens to the model sound, records the same phrase, and compares the two. "
      "Each course page plays its sounds from small coded files.";
  const std::string raw = Path("espeak.wav");
  if (Run({"espeak-ng", "-v", "en", "-s", "150", "-w", raw, sentence}).Status != 0) return false;
  for (const TProfile& profile : Profiles()) {
    for (const double seconds : {g_seconds, 30.0}) {
      // Repeated past the wanted length, then cut to it exactly; no dither, so that every run
      // codes the same samples.
      if (Run({"sox", "-D", raw, "-b", "16", "-c", "1", "-r", std::to_string(profile.Rate), Speech(profile, seconds),
               "repeat", std::to_string(static_cast<int>(seconds)), "trim", "0",
               std::to_string(static_cast<int>(seconds))})
              .Status != 0) {
        return false;
      }
    }
  }
  return true;
}

double FileKbits(const std::string& path, double seconds) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<double>(size) * 8 / 1000 / seconds;
}

double CpuNow() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// What the summary table shows, per codec, profile and direction.
struct TFigures {
  double Seconds = 0;  // CPU seconds of the fastest run: the machine may be shared, and other
                       // work only ever adds time
  double Kbits = 0;
  long PeakKb = 0;
};
std::map<std::string, TFigures> g_figures;

void Report(benchmark::State& state, const std::string& key, double fastest_seconds, double kbits) {
  state.counters["xRT"] =
      benchmark::Counter(g_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["best_xRT"] = g_seconds / fastest_seconds;
  if (kbits > 0) state.counters["kbit/s"] = kbits;
  TFigures& figures = g_figures[key];
  figures.Seconds = fastest_seconds;
  if (kbits > 0) figures.Kbits = kbits;
}

// ---- SF6 in this process ----------------------------------------------------------------------

void SF6Encode(benchmark::State& state, const TProfile& profile) {
  const std::string sf6 = Path("sf6_" + profile.Name + ".sf6");
  double fastest = 1e30;
  for (auto _ : state) {
    const double start = CpuNow();
    vwsf6dllmain::WavToSF6(profile.Settings, Speech(profile), sf6, {});
    const double used = CpuNow() - start;
    fastest = std::min(fastest, used);
    state.SetIterationTime(used);
  }
  Report(state, "SF6 encode " + profile.Name, fastest, FileKbits(sf6, g_seconds));
}

void SF6Decode(benchmark::State& state, const TProfile& profile) {
  const std::string sf6 = Path("sf6_" + profile.Name + ".sf6");
  vwsf6dllmain::WavToSF6(profile.Settings, Speech(profile), sf6, {});
  const std::string wav = Path("sf6_" + profile.Name + ".wav");
  double fastest = 1e30;
  for (auto _ : state) {
    const double start = CpuNow();
    TCoderSettings header{};
    vwsf6dllmain::SF6toWav(header, sf6, wav, {});
    const double used = CpuNow() - start;
    fastest = std::min(fastest, used);
    state.SetIterationTime(used);
  }
  Report(state, "SF6 decode " + profile.Name, fastest, FileKbits(sf6, g_seconds));
}

// ---- peers as their tools ---------------------------------------------------------------------

struct TPeer {
  std::string Name;
  std::string Extension;
  std::vector<std::string> (*EncodeCommand)(const TProfile&, const std::string& in, const std::string& out);
  std::vector<std::string> (*DecodeCommand)(const TProfile&, const std::string& in, const std::string& out);
};

std::vector<TPeer> Peers() {
  return {
      // Speech mode at about the SF6 rate of each profile; decoded back to the input's rate.
      {"Opus", ".opus",
       [](const TProfile& p, const std::string& in, const std::string& out) {
         return std::vector<std::string>{"opusenc", "--quiet", "--speech", "--bitrate", p.Rate == 8000 ? "10" : "16",
                                         in,        out};
       },
       [](const TProfile& p, const std::string& in, const std::string& out) {
         return std::vector<std::string>{"opusdec", "--quiet", "--rate", std::to_string(p.Rate), in, out};
       }},
      // Narrowband at 8000 Hz, wideband (the mode speexenc picks) at 22050 Hz; default quality.
      {"Speex", ".spx",
       [](const TProfile&, const std::string& in, const std::string& out) {
         return std::vector<std::string>{"speexenc", in, out};
       },
       [](const TProfile&, const std::string& in, const std::string& out) {
         return std::vector<std::string>{"speexdec", in, out};
       }},
  };
}

void PeerRun(benchmark::State& state, const TPeer& peer, const TProfile& profile, bool encode) {
  const std::string coded = Path(peer.Name + "_" + profile.Name + peer.Extension);
  const std::string decoded = Path(peer.Name + "_" + profile.Name + ".wav");
  if (!encode && Run(peer.EncodeCommand(profile, Speech(profile), coded)).Status != 0) {
    state.SkipWithError((peer.Name + " encoder failed").c_str());
    return;
  }
  double fastest = 1e30;
  long peak = 0;
  for (auto _ : state) {
    const TChildResult result = encode ? Run(peer.EncodeCommand(profile, Speech(profile), coded))
                                       : Run(peer.DecodeCommand(profile, coded, decoded));
    if (result.Status != 0) {
      state.SkipWithError((peer.Name + " tool failed").c_str());
      return;
    }
    fastest = std::min(fastest, result.CpuSeconds);
    peak = std::max(peak, result.PeakKb);
    state.SetIterationTime(result.CpuSeconds);
  }
  const std::string key = peer.Name + (encode ? " encode " : " decode ") + profile.Name;
  Report(state, key, fastest, FileKbits(coded, g_seconds));
  g_figures[key].PeakKb = peak;
}

// ---- SF6 in a process of its own, for its peak memory ------------------------------------------

int ChildMain(const std::string& job) {
  // job: "encode|decode:<profile>:<in>:<out>"
  const auto first = job.find(':');
  const auto second = job.find(':', first + 1);
  const auto third = job.find(':', second + 1);
  const std::string what = job.substr(0, first);
  const std::string name = job.substr(first + 1, second - first - 1);
  const std::string in = job.substr(second + 1, third - second - 1);
  const std::string out = job.substr(third + 1);
  try {
    for (const TProfile& profile : Profiles()) {
      if (profile.Name != name) continue;
      if (what == "encode") {
        vwsf6dllmain::WavToSF6(profile.Settings, in, out, {});
      } else {
        TCoderSettings header{};
        vwsf6dllmain::SF6toWav(header, in, out, {});
      }
      return 0;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  return 1;
}

long SF6PeakKb(const std::string& what, const TProfile& profile, const std::string& in, const std::string& out) {
  const TChildResult result = Run({g_self, "--child=" + what + ":" + profile.Name + ":" + in + ":" + out});
  return result.Status == 0 ? result.PeakKb : -1;
}

void PrintSummary() {
  std::printf("\n%-7s %-6s %-7s %10s %10s %9s %12s\n", "profile", "codec", "job", "xRT", "kbit/s", "peak MB",
              "SF6 speed x");
  for (const TProfile& profile : Profiles()) {
    for (const char* job : {"encode", "decode"}) {
      const TFigures& sf6 = g_figures["SF6 " + std::string(job) + " " + profile.Name];
      for (const std::string& codec : std::vector<std::string>{"SF6", "Opus", "Speex"}) {
        const TFigures& figures = g_figures[codec + " " + job + " " + profile.Name];
        if (figures.Seconds <= 0) continue;
        std::printf("%-7s %-6s %-7s %10.0f %10.1f %9.1f %12.2f\n", profile.Name.c_str(), codec.c_str(), job,
                    g_seconds / figures.Seconds, figures.Kbits, static_cast<double>(figures.PeakKb) / 1024,
                    figures.Seconds / sf6.Seconds);
      }
    }
  }
  const TProfile profile = Profiles().front();
  const std::string short_sf6 = Path("sf6_short.sf6");
  vwsf6dllmain::WavToSF6(profile.Settings, Speech(profile, 30), short_sf6, {});
  std::printf("\nSF6 decoding peak memory, %s Hz: %.1f MB for 30 s, %.1f MB for %.0f s\n", profile.Name.c_str(),
              static_cast<double>(SF6PeakKb("decode", profile, short_sf6, Path("short.wav"))) / 1024,
              static_cast<double>(g_figures["SF6 decode " + profile.Name].PeakKb) / 1024, g_seconds);
}

}  // namespace

int main(int argc, char** argv) {
  g_self = std::filesystem::canonical("/proc/self/exe");
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--child=", 0) == 0) return ChildMain(argument.substr(8));
    if (argument.rfind("--speech_seconds=", 0) == 0) {
      g_seconds = std::atof(argument.c_str() + 17);
      continue;
    }
    rest.push_back(argv[i]);
  }
  int rest_count = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_count, rest.data());

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rusqor_codec_bench_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  g_folder = pattern;
  if (!MakeSpeech()) {
    std::fprintf(stderr, "codec_bench: espeak-ng and sox are needed to make the test speech\n");
    std::filesystem::remove_all(g_folder);
    return 1;
  }

  for (const TProfile& profile : Profiles()) {
    benchmark::RegisterBenchmark(("SF6/encode/" + profile.Name).c_str(), SF6Encode, profile)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SF6/decode/" + profile.Name).c_str(), SF6Decode, profile)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    for (const TPeer& peer : Peers()) {
      benchmark::RegisterBenchmark((peer.Name + "/encode/" + profile.Name).c_str(), PeerRun, peer, profile, true)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
      benchmark::RegisterBenchmark((peer.Name + "/decode/" + profile.Name).c_str(), PeerRun, peer, profile, false)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(10);
    }
  }
  benchmark::RunSpecifiedBenchmarks();

  for (const TProfile& profile : Profiles()) {
    const std::string sf6 = Path("sf6_" + profile.Name + ".sf6");
    g_figures["SF6 encode " + profile.Name].PeakKb = SF6PeakKb("encode", profile, Speech(profile), sf6);
    g_figures["SF6 decode " + profile.Name].PeakKb = SF6PeakKb("decode", profile, sf6, Path("peak.wav"));
  }
  PrintSummary();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_folder);
  return 0;
}
