// Speed of the block codec through its handle functions: samples coded and decoded per second
// for a voice at 16 kHz, one thread alone and several threads sharing the one mutex. A caller
// streaming live sound needs both well above the sound's own rate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "sound/codec/block_codec_table.h"
#include "tests/reference_settings.h"

namespace {

// Five seconds of sound are built at this rate, so Voice holds 80000 samples.
constexpr std::int32_t kRate = 16000;

TCoderSettings BenchSettings() { return testutil::VoiceCoderSettings<TCoderSettings>(); }

const std::vector<std::int16_t>& Voice() {
  // Built once on first use; a function-local static is initialized once even when several
  // benchmark threads reach it together, so they all share one voice.
  static const std::vector<std::int16_t> kVoice = [] {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate) * 5);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      // The pitch wanders 5% either side of 140 Hz twice a second, between 133 and 147 Hz, so the
      // coder never sees a perfectly steady tone.
      const double f0 = 140.0 * (1.0 + 0.05 * std::sin(2 * std::numbers::pi * 2.0 * t));
      double value = 0;
      // Harmonic h has amplitude 1/h; their sum stays below 1 + 1/2 + ... + 1/8 ≈ 2.72, so 9000
      // times it stays near 24460, inside the int16 range.
      for (int harmonic = 1; harmonic <= 8; ++harmonic)
        value += std::sin(2 * std::numbers::pi * f0 * harmonic * t) / harmonic;
      samples[i] = static_cast<std::int16_t>(std::lround(9000.0 * value));
    }
    return samples;
  }();
  return kVoice;
}

struct TStream {
  std::vector<std::uint32_t> Words;
  std::int64_t Bits = 0;
  static void Receive(void* ctx, const std::uint32_t* words, std::int32_t nbits) {
    auto* stream = static_cast<TStream*>(ctx);
    // Rounds the bit count up to whole words: 40 bits append 2 words, while Bits keeps the exact
    // count.
    stream->Words.insert(stream->Words.end(), words, words + (nbits + 31) / 32);
    stream->Bits += nbits;
  }
};

void CountSamples(void* ctx, const std::int16_t*, std::int32_t count, std::int32_t) {
  *static_cast<std::int64_t*>(ctx) += count;
}

TStream Encode() {
  const TCoderSettings settings = BenchSettings();
  const TChannelConfig config{1, kRate, 0};
  TStream stream;
  const std::int32_t handle = blockcodec::CodStart(&TStream::Receive, &stream, &settings, 40, &config);
  const std::vector<std::int16_t>& voice = Voice();
  for (std::size_t at = 0; at < voice.size();) {
    const std::int32_t consumed =
        blockcodec::CodeChannelBlock(handle, voice.data() + at, static_cast<std::int32_t>(voice.size() - at), 0);
    // A call that consumes nothing ends the loop instead of spinning forever.
    if (consumed <= 0) break;
    at += static_cast<std::size_t>(consumed);
  }
  blockcodec::CodecDone(handle);
  return stream;
}

std::int64_t DecodeInBlocks(const TStream& stream) {
  TCoderSettings settings{};
  TChannelConfig config{};
  std::int64_t samples = 0;
  const std::int32_t handle = blockcodec::DecStart(&CountSamples, &samples, &settings, 40, &config);
  // 8160 bits are exactly 255 words, so each piece starts on a word boundary and at / 32 indexes
  // it exactly; the last piece is cut to the bits left.
  for (std::int64_t at = 0; at < stream.Bits; at += 8160) {
    blockcodec::Decode(handle, stream.Words.data() + at / 32,
                       static_cast<std::int32_t>(std::min<std::int64_t>(8160, stream.Bits - at)));
  }
  blockcodec::CodecDone(handle);
  return samples;
}

void BM_BlockEncode(benchmark::State& state) {
  std::int64_t samples = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Encode().Bits);
    // Each iteration codes the whole voice; kIsRate divides the total by elapsed time, giving
    // samples per second.
    samples += static_cast<std::int64_t>(Voice().size());
  }
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlockEncode)->Threads(1)->Threads(4)->UseRealTime();

void BM_BlockDecode(benchmark::State& state) {
  // Encoded once, before the timed loop, and shared by all threads.
  static const TStream kStream = Encode();
  std::int64_t samples = 0;
  for (auto _ : state) samples += DecodeInBlocks(kStream);
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
  // Every thread reports the same value and kAvgThreads averages them, so the bit rate is not
  // multiplied by the thread count.
  state.counters["kbit/s of sound"] =
      benchmark::Counter(static_cast<double>(kStream.Bits) / (static_cast<double>(Voice().size()) / kRate) / 1000.0,
                         benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_BlockDecode)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
