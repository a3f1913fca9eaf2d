// Fuzzes the block decoder behind DecStart/Decode/CodecDone: the stream is fed in pieces whose
// sizes the input chooses (from 1 bit up), then once more whole. Either way every call answers
// one of its codes, and the samples delivered per channel are the same however the stream was
// cut, up to where a piecewise feed was refused. Anything else (a crash, a sanitizer report,
// other results) is a finding.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "fuzz/fuzz_file.h"
#include "sound/codec/block_codec_table.h"

namespace {

// What a decoding delivered on one channel: the number of samples and a hash of all of them.
// Only this much is kept, however long the output: a short input can decode to many millions of
// samples (runs of silence), and keeping them would cost the target more memory than the engine.
struct ChannelOutput {
  std::uint64_t count = 0;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the samples' bytes
  bool operator==(const ChannelOutput&) const = default;
};
using TChannels = std::map<std::int32_t, ChannelOutput>;

void Collect(void* ctx, const std::int16_t* samples, std::int32_t count, std::int32_t channel) {
  fuzzfile::Check(count >= 0 && (count == 0 || samples != nullptr));
  ChannelOutput& output = (*static_cast<TChannels*>(ctx))[channel];
  for (std::int32_t i = 0; i < count; ++i) {
    const auto sample = static_cast<std::uint16_t>(samples[i]);
    for (const std::uint8_t byte : {static_cast<std::uint8_t>(sample & 0xFF), static_cast<std::uint8_t>(sample >> 8)}) {
      output.hash = (output.hash ^ byte) * 1099511628211ull;
    }
  }
  output.count += static_cast<std::uint64_t>(count);
}

// Decodes the words in pieces of the given bit counts (cycled); true when no call refused.
bool DecodeInPieces(const std::vector<std::uint32_t>& words, const std::vector<std::int32_t>& pieces, TChannels& out) {
  TCoderSettings settings{};
  TChannelConfig config{};
  const std::int32_t handle = blockcodec::DecStart(&Collect, &out, &settings, sizeof settings, &config);
  fuzzfile::Check(handle >= 1 && handle <= 256);
  const auto total = static_cast<std::int64_t>(words.size()) * 32;
  bool accepted = true;
  std::size_t next = 0;
  // Each piece starts on a word boundary, as a caller hands on whole words: a piece of n bits
  // is the first n bits of its words.
  for (std::int64_t word = 0; word < static_cast<std::int64_t>(words.size()) && accepted;) {
    const std::int32_t bits = pieces[next++ % pieces.size()];
    const std::int64_t room = total - word * 32;
    const auto nbits = static_cast<std::int32_t>(std::min<std::int64_t>(bits, room));
    const std::int32_t result = blockcodec::Decode(handle, words.data() + word, nbits);
    fuzzfile::Check(result == nbits || result == -3);
    accepted = result == nbits;
    word += (nbits + 31) / 32;
  }
  fuzzfile::Check(blockcodec::CodecDone(handle) == 0);
  return accepted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses how to cut: whole words of 32 bits times 1..8, or single words
  // given with fewer valid bits than they hold.
  const std::uint8_t cut = data[0];
  ++data;
  --size;
  std::vector<std::uint32_t> words((size + 3) / 4, 0);
  if (size > 0) std::memcpy(words.data(), data, size);

  std::vector<std::int32_t> pieces;
  if (cut & 0x80) {
    pieces = {32 * (1 + (cut & 7)), 32, 64 * (1 + ((cut >> 3) & 7))};
  } else {
    pieces = {32, 32 * (1 + (cut & 15)), 1 + (cut & 31)};
  }
  TChannels piecewise;
  const bool piecewise_accepted = DecodeInPieces(words, pieces, piecewise);

  TChannels whole;
  const bool whole_accepted = DecodeInPieces(words, {static_cast<std::int32_t>(words.size() * 32)}, whole);
  // A piece of fewer bits than its word holds ends the stream there, so only pieces of whole
  // words must give what the whole stream gives.
  const bool whole_words = (cut & 0x80) != 0;
  if (whole_words && piecewise_accepted && whole_accepted) fuzzfile::Check(piecewise == whole);
  return 0;
}
