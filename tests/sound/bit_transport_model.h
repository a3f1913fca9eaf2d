#pragma once
// TBitModel, TModelReader, TModelWriter, TBlockSink: an independent model of an SF6 bit
// stream for the tests, a plain sequence of bits, packed into words only when asked, and a
// reader over it that may be cut at any bit.
#include <cstdint>
#include <string>
#include <vector>

#include "sound/codec/bit_transport.h"

struct TBitModel {
  std::vector<bool> Bits;

  void Append(std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) Bits.push_back(((value >> i) & 1u) != 0);
  }
  std::int64_t Size() const { return static_cast<std::int64_t>(Bits.size()); }

  // Most significant bit first, the last word left-aligned with zeros below.
  std::vector<std::uint32_t> Words() const {
    std::vector<std::uint32_t> words((Bits.size() + 31) / 32, 0);
    for (std::size_t i = 0; i < Bits.size(); ++i) {
      if (Bits[i]) words[i / 32] |= 1u << (31 - i % 32);
    }
    return words;
  }
  std::string LittleEndianBytes() const {
    std::string bytes;
    for (const std::uint32_t word : Words()) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(word >> (8 * i)));
    }
    return bytes;
  }
  std::string Text(std::int64_t from, std::int64_t count) const {
    std::string text;
    for (std::int64_t i = from; i < from + count; ++i) text.push_back(Bits[static_cast<std::size_t>(i)] ? '1' : '0');
    return text;
  }
  std::uint64_t Field(std::int64_t from, int width) const {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 1 | (Bits[static_cast<std::size_t>(from + i)] ? 1u : 0u);
    return value;
  }
};

// Reads the first Limit bits of a model like a file transport reads a file: a field that runs
// past the end comes back short. Position() tells how many bits have been taken.
class TModelReader : public TTransiver {
 public:
  TModelReader(const TBitModel& model, std::int64_t limit)
      : TTransiver(TTransiverMode::Reader), model_(model), limit_(limit) {}
  std::int64_t Position() const { return next_ - Count; }

 protected:
  void FlushWord() override {}
  void FillWord() override {
    Acc = 0;
    while (Count < 32 && next_ < limit_) {
      Acc = Acc << 1 | (model_.Bits[static_cast<std::size_t>(next_++)] ? 1u : 0u);
      ++Count;
    }
  }

 private:
  const TBitModel& model_;
  std::int64_t limit_;
  std::int64_t next_ = 0;
};

// Appends what is written to it to a model: each word as the transport completes it, and the
// bits of an unfinished word when it goes.
class TModelWriter : public TTransiver {
 public:
  explicit TModelWriter(TBitModel& model) : TTransiver(TTransiverMode::Writer), model_(model) {}
  ~TModelWriter() override { model_.Append(Acc, Count); }

 protected:
  void FlushWord() override {
    model_.Append(Acc, 32);
    Acc = 0;
    Count = 0;
  }
  void FillWord() override {}

 private:
  TBitModel& model_;
};

// Collects the blocks a memory transmitter hands on.
struct TBlockSink {
  std::vector<std::int32_t> BlockBits;
  TBitModel Stream;

  static void Receive(void* context, std::uint32_t* words, std::int32_t nbits) {
    auto* sink = static_cast<TBlockSink*>(context);
    sink->BlockBits.push_back(nbits);
    for (std::int32_t i = 0; i < nbits; ++i) sink->Stream.Bits.push_back(((words[i / 32] >> (31 - i % 32)) & 1u) != 0);
  }
};
