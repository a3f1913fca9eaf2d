// Speed of the SF6 bit transport and stream coder: bits written and read per second, and the
// block decoder fed a stream in 32-bit pieces against the same stream fed whole. A frame that
// arrives in many small pieces must not cost more than a small factor over one that arrives whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "sound/codec/bit_transport.h"
#include "sound/codec/sf6_codec.h"

namespace {

// One field for the bit benchmarks: a value already masked to its width in bits, as WriteBits
// takes them.
struct TField {
  std::int32_t Value;
  std::uint8_t Bits;
};

// The fixed seed makes every run, and both bit benchmarks, see the same fields. Every 16th field
// (i = 0, 16, 32, …) is 16 bits wide; the others are 1 to 6 bits, from 1 + random() % 6.
std::vector<TField> MixedFields(std::size_t count) {
  std::mt19937 random(1);
  std::vector<TField> fields;
  for (std::size_t i = 0; i < count; ++i) {
    // Mostly the short fields of the frame bodies, now and then a header-sized one.
    const auto bits = static_cast<std::uint8_t>(i % 16 == 0 ? 16 : 1 + random() % 6);
    // The mask keeps the value within its width: with bits = 3 it is (1 << 3) - 1 = 7, so the
    // value lies in 0..7.
    fields.push_back({static_cast<std::int32_t>(random() & ((1u << bits) - 1)), bits});
  }
  return fields;
}

// A block sink that drops every block, so the write benchmarks time only the transmitter's
// packing.
void Discard(void*, std::uint32_t*, std::int32_t) {}

// The context must point to a std::vector<std::uint32_t>. nbits is rounded up to whole words, so
// 40 bits append 2 words.
void Collect(void* context, std::uint32_t* words, std::int32_t nbits) {
  auto* stream = static_cast<std::vector<std::uint32_t>*>(context);
  // Every block but the last carries whole words.
  stream->insert(stream->end(), words, words + (nbits + 31) / 32);
}

// Shared by the stream builder and BM_EncodeFrames, so re-encoding uses the same settings the
// stream was written with.
TCoderSettings BenchSettings() {
  TCoderSettings settings{};
  settings.FrameSize = 512;
  settings.Overlap = 50;
  settings.GridOrder = 5;
  settings.PhaseBits = 5;
  settings.MaxPhases = 30;
  settings.LevelRange = 60;
  return settings;
}

// A speech-like stream: 255-bin frames with about 40 components each, and some silence.
struct TBenchStream {
  std::vector<std::uint32_t> Words;
  std::int64_t Bits = 0;
  std::size_t Frames = 0;
};

// Built on the first call and kept in a function-local static. Each benchmark calls this before
// its timed loop, so building the stream is never timed.
const TBenchStream& Stream() {
  static const TBenchStream kStream = [] {
    TBenchStream built;
    const TCoderSettings settings = BenchSettings();
    std::mt19937 random(2);
    std::uniform_real_distribution<double> level(0.0, 60.0);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    {
      TMemTransmiter transmitter(1024, &Collect, &built.Words);
      TSF6Codec writer(settings, TChannelConfig{1, 16000, 0}, 255, nullptr, transmitter);
      for (int i = 0; i < 400; ++i) {
        TCodecFrame frame;
        // Every 50th frame (i = 49, 99, …) is silence, which makes 8 of the 400.
        frame.Kind = i % 50 == 49 ? FrameSilence : FrameSpectral;
        frame.Count = frame.Kind == FrameSilence ? 4000 : 512;
        if (frame.Kind == FrameSpectral) {
          frame.NBins = 255;
          // Each spectral frame gets 256 level and phase entries. About one in six is kept, with a
          // random level in 0..60 and a random phase; the rest are set to 512 and pi / 2.
          for (int b = 0; b < 256; ++b) {
            const bool kept = random() % 6 == 0;
            frame.Levels.push_back(kept ? level(random) : 512.0);
            frame.Phases.push_back(kept ? phase(random) : std::numbers::pi / 2);
          }
        }
        writer.PutFrame(0, frame);
      }
      writer.Finish();
      // Read after Finish. The decode benchmarks use this count as the stream's length in bits.
      built.Bits = writer.GetBitCount();
    }
    built.Frames = 400;
    return built;
  }();
  return kStream;
}

void BM_WriteBits(benchmark::State& state) {
  const std::vector<TField> fields = MixedFields(1 << 16);
  std::int64_t bits = 0;
  for (auto _ : state) {
    // A new transmitter for each iteration, so each count starts from zero. With kIsRate, the
    // summed bits are divided by the elapsed time.
    TMemTransmiter transmitter(1024, &Discard, nullptr);
    for (const TField& field : fields) transmitter.WriteBits(field.Value, field.Bits);
    bits += transmitter.GetBitCount();
  }
  state.counters["bits/s"] = benchmark::Counter(static_cast<double>(bits), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteBits);

void BM_ReadBits(benchmark::State& state) {
  const std::vector<TField> fields = MixedFields(1 << 16);
  std::vector<std::uint32_t> words;
  std::int32_t nbits = 0;
  {
    // The fields are written once, outside the timed loop. nbits is the length handed to each
    // iteration's receiver.
    TMemTransmiter transmitter(1 << 20, &Collect, &words);
    for (const TField& field : fields) transmitter.WriteBits(field.Value, field.Bits);
    nbits = static_cast<std::int32_t>(transmitter.GetBitCount());
  }
  std::int64_t bits = 0;
  for (auto _ : state) {
    TMemReceiver receiver;
    receiver.PutBlock(words.data(), nbits);
    std::uint32_t value = 0;
    std::uint32_t sum = 0;
    for (const TField& field : fields) {
      receiver.ReadBits(value, field.Bits);
      sum += value;
    }
    // Keeps the summed reads from being optimised away.
    benchmark::DoNotOptimize(sum);
    bits += nbits;
  }
  state.counters["bits/s"] = benchmark::Counter(static_cast<double>(bits), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadBits);

void BM_EncodeFrames(benchmark::State& state) {
  const TBenchStream& stream = Stream();
  const TCoderSettings settings = BenchSettings();
  std::mt19937 random(2);
  std::int64_t bits = 0;
  // Decode the bench stream once to get frames to code again.
  std::vector<TCodecFrame> frames;
  {
    // The stream is decoded once, outside the timed loop, with default-initialised settings and
    // config passed to the reader.
    TMemReceiver receiver;
    TCoderSettings read_settings{};
    TChannelConfig config{};
    receiver.PutBlock(stream.Words.data(), static_cast<std::int32_t>(stream.Bits));
    auto reader = TSF6Codec::CreateReader(read_settings, config, receiver);
    std::int32_t channel = 0;
    TCodecFrame frame;
    while (reader->ReadFrame(channel, frame)) frames.push_back(frame);
  }
  for (auto _ : state) {
    // The writer leaves its scope before GetBitCount is read.
    TMemTransmiter transmitter(1024, &Discard, nullptr);
    {
      TSF6Codec writer(settings, TChannelConfig{1, 16000, 0}, 255, nullptr, transmitter);
      for (const TCodecFrame& frame : frames) writer.PutFrame(0, frame);
    }
    bits += transmitter.GetBitCount();
  }
  state.counters["bits/s"] = benchmark::Counter(static_cast<double>(bits), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeFrames);

// The block decoder's road: receiver -> incremental reader -> frame handler.
void DecodeInPieces(benchmark::State& state, std::int32_t piece_bits) {
  const TBenchStream& stream = Stream();
  std::int64_t bits = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    TCoderSettings settings{};
    TChannelConfig config{};
    TMemReceiver receiver;
    // Data flows as PutBlock, then the SetOnData callback, then DecodeAvailable, then the
    // SetOnFrame handler. delivered counts the frames decoded in this iteration.
    auto reader = TSF6Codec::CreateReaderEx(settings, config, receiver);
    std::size_t delivered = 0;
    reader->SetOnFrame([&delivered](std::int32_t, const TCodecFrame&) { ++delivered; });
    receiver.SetOnData([&reader](std::int64_t available) { reader->DecodeAvailable(available); });
    // A piece_bits of 0 hands the whole stream over in a single PutBlock.
    const std::int64_t step = piece_bits > 0 ? piece_bits : stream.Bits;
    for (std::int64_t at = 0; at < stream.Bits; at += step) {
      // The last piece is the remainder: with a step of 8160 and 20000 bits, the pieces are 8160,
      // 8160 and 3680. Each piece starts at word at / 32, so every step used here is a multiple of
      // 32.
      const auto piece = static_cast<std::int32_t>(std::min(step, stream.Bits - at));
      receiver.PutBlock(stream.Words.data() + at / 32, piece);
    }
    frames += delivered;
    bits += stream.Bits;
  }
  // Marks the run as failed when nothing was decoded, so no rate is reported for it.
  if (frames == 0) state.SkipWithError("no frame decoded");
  state.counters["bits/s"] = benchmark::Counter(static_cast<double>(bits), benchmark::Counter::kIsRate);
  // The average number of frames decoded per iteration.
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void BM_DecodeWhole(benchmark::State& state) { DecodeInPieces(state, 0); }
BENCHMARK(BM_DecodeWhole);

void BM_DecodeWordPieces(benchmark::State& state) { DecodeInPieces(state, 32); }
BENCHMARK(BM_DecodeWordPieces);

// 8160 bits is 255 words per piece.
void BM_DecodeBlockPieces(benchmark::State& state) { DecodeInPieces(state, 8160); }
BENCHMARK(BM_DecodeBlockPieces);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
