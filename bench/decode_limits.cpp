// Memory and time of decoding any input, against the engine's targets: the whole process stays
// under 48 MB of peak resident memory, and takes at most 1 s of CPU per 100 KB of input plus
// 1 s per 50 million samples it puts out. Each input is decoded in a child process of its own,
// once through each path (the file decoder into a WAV file, the player on a device that
// finishes every buffer at once, the block decoder fed 4 KB at a time): the child's peak memory
// is read from the system, its CPU time for the decoding alone, to which 10 ms per call are
// allowed for opening files and starting the playing thread.
//
//   bench_decode_limits FILE_OR_FOLDER...      exits 1 when an input breaks a target
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/audioout.h"
#include "sound/codec/block_codec_table.h"
#include "sound/files/file_coding.h"
#include "sound/playback/sample_player.h"
#include "sound/playback/sf6_player.h"

namespace {

constexpr double kPeakMegabytes = 48;
constexpr double kBytesPerSecond = 100 * 1024;
constexpr double kSamplesPerSecond = 50e6;
// What one call costs whatever its input: opening files, starting the playing thread and
// clearing its play buffers (16 MB for 255 channels).
constexpr double kCallSeconds = 0.010;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Finishes every buffer as soon as it is written.
class InstantAudioOut final : public platform::AudioOut {
 public:
  explicit InstantAudioOut(const platform::AudioFormat& format) : AudioOut(format) {}
  void Write(const std::int16_t*, std::int32_t frames) override {
    ++pending_;
    written_ += frames;
  }
  bool WaitBufferDone(std::chrono::milliseconds) override {
    if (pending_ == 0) return false;
    --pending_;
    return true;
  }
  std::int64_t Position() override { return written_; }
  std::uint32_t TickCount() override {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  void Close() override { pending_ = 0; }

 private:
  std::int32_t pending_ = 0;
  std::int64_t written_ = 0;
};

std::int64_t g_samples = 0;

void CountPlayed(void*, TPlayInfo* info) { g_samples = info->SamplesDecoded; }

void CountBlockSamples(void*, const std::int16_t*, std::int32_t count, std::int32_t) { g_samples += count; }

// The decoding of one input along one path; the samples it put out.
std::int64_t DecodeFile(const std::string& input, const std::string& scratch) {
  TCoderSettings settings{};
  try {
    vwsf6dllmain::SF6toWav(settings, input, scratch, {&CountPlayed, nullptr});
  } catch (const Exception&) {}
  std::error_code missing;
  const auto size = std::filesystem::file_size(scratch, missing);
  std::error_code ignored;
  std::filesystem::remove(scratch, ignored);
  return !missing && size > 44 ? static_cast<std::int64_t>((size - 44) / 2) : g_samples;
}

std::int64_t DecodePlayer(const std::string& input) {
  SetAudioOutOpener([](const platform::AudioFormat& format) { return std::make_unique<InstantAudioOut>(format); });
  TCoderSettings settings{};
  try {
    PlaySF6File(settings, input, {&CountPlayed, nullptr});
  } catch (const Exception&) {}
  return g_samples;
}

std::int64_t DecodeBlocks(const std::string& input) {
  std::ifstream in(input, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint32_t> words((bytes.size() + 3) / 4, 0);
  if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
  TCoderSettings settings{};
  TChannelConfig config{};
  const std::int32_t handle = blockcodec::DecStart(&CountBlockSamples, nullptr, &settings, sizeof settings, &config);
  for (std::size_t at = 0; at < words.size(); at += 1024) {
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(1024, words.size() - at));
    if (blockcodec::Decode(handle, words.data() + at, count * 32) < 0) break;
  }
  blockcodec::CodecDone(handle);
  return g_samples;
}

struct TRun {
  double megabytes = 0;
  double cpuSeconds = 0;
  std::int64_t samples = 0;
  bool ok = false;
};

TRun RunChild(const std::string& input, int path) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string scratch = "/tmp/decode_limits_" + std::to_string(getpid()) + ".wav";
    const double start = CpuSeconds();
    std::int64_t samples = path == 0   ? DecodeFile(input, scratch)
                           : path == 1 ? DecodePlayer(input)
                                       : DecodeBlocks(input);
    const double cpu = CpuSeconds() - start;
    if (write(pipeEnds[1], &samples, sizeof samples) != sizeof samples) _exit(2);
    if (write(pipeEnds[1], &cpu, sizeof cpu) != sizeof cpu) _exit(2);
    _exit(0);
  }
  close(pipeEnds[1]);
  TRun run;
  if (read(pipeEnds[0], &run.samples, sizeof run.samples) != sizeof run.samples) run.samples = -1;
  if (read(pipeEnds[0], &run.cpuSeconds, sizeof run.cpuSeconds) != sizeof run.cpuSeconds) run.cpuSeconds = -1;
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.megabytes = static_cast<double>(usage.ru_maxrss) / 1024;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    if (std::filesystem::is_directory(argv[i])) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i])) {
        if (entry.is_regular_file()) inputs.push_back(entry.path().string());
      }
    } else {
      inputs.push_back(argv[i]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  const char* names[3] = {"file", "player", "block"};
  int broken = 0;
  for (int path = 0; path < 3; ++path) {
    double worstMegabytes = 0;
    double worstShare = 0;  // CPU time over the time allowed
    std::string worstMemoryInput;
    std::string worstTimeInput;
    std::int64_t mostSamples = 0;
    for (const std::string& input : inputs) {
      const TRun run = RunChild(input, path);
      const double bytes = static_cast<double>(std::filesystem::file_size(input));
      const double allowed = kCallSeconds + bytes / kBytesPerSecond +
                             static_cast<double>(std::max<std::int64_t>(run.samples, 0)) / kSamplesPerSecond;
      const double share = run.cpuSeconds / allowed;
      if (!run.ok || run.megabytes > kPeakMegabytes || share > 1) {
        std::printf("  %s: %s broke a target: %s, %.1f MB, %.3f s CPU of %.3f s allowed, %lld samples\n", names[path],
                    input.c_str(), run.ok ? "ended" : "FAILED", run.megabytes, run.cpuSeconds, allowed,
                    static_cast<long long>(run.samples));
        ++broken;
      }
      if (run.megabytes > worstMegabytes) worstMegabytes = run.megabytes, worstMemoryInput = input;
      if (share > worstShare) worstShare = share, worstTimeInput = input;
      mostSamples = std::max(mostSamples, run.samples);
    }
    std::printf(
        "%-6s %zu inputs: peak %.1f MB (%s), worst CPU %.1f %% of the time allowed (%s), most samples out %lld\n",
        names[path], inputs.size(), worstMegabytes, worstMemoryInput.c_str(), 100 * worstShare, worstTimeInput.c_str(),
        static_cast<long long>(mostSamples));
  }
  return broken == 0 ? 0 : 1;
}
