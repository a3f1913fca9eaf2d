// TTransiver, TFileTransiver, TMemTransmiter, TMemReceiver: packing fields into words, and the file
// and memory transports.
#include "sound/codec/bit_transport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Byte 0 gets the low eight bits, so 0x11223344 is stored as 44 33 22 11.
void StoreLittleEndian(std::uint32_t word, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
}

}  // namespace

// ---- TTransiver -----------------------------------------------------------------------------

TTransiver::TTransiver(TTransiverMode mode) : Mode(mode) {}

// A value that is not negative goes out as a plain field of `bits` bits; a negative one goes out
// as a 1 bit followed by its magnitude in the remaining bits - 1 bits.
void TTransiver::WriteBitsAcrossWords(std::int32_t value, std::uint8_t bits) {
  if (bits > 32) throw ETransiverError("A bit field is at most 32 bits wide, not " + std::to_string(bits));
  if (value >= 0) {
    // AppendUnsigned ORs the value in without masking it, so the range check here is what keeps a
    // large value from spilling into the bits already in the accumulator.
    if (static_cast<std::uint64_t>(value) > LowMask(bits)) {
      throw ETransiverError("The value " + std::to_string(value) + " does not fit a field of " + std::to_string(bits) +
                            " bits");
    }
    AppendUnsigned(static_cast<std::uint32_t>(value), bits);
    return;
  }
  // The magnitude is taken in 64 bits so that the lowest int32 value, whose magnitude does not fit
  // an int32, still gives the right number.
  const std::uint64_t magnitude = static_cast<std::uint64_t>(-static_cast<std::int64_t>(value));
  // A zero-width field has no room for the sign bit; the bits == 0 test also keeps bits - 1u from
  // wrapping around.
  if (bits == 0 || magnitude > LowMask(bits - 1u)) {
    throw ETransiverError("The value " + std::to_string(value) + " does not fit a field of " + std::to_string(bits) +
                          " bits");
  }
  AppendUnsigned(1, 1);
  AppendUnsigned(static_cast<std::uint32_t>(magnitude), static_cast<std::uint8_t>(bits - 1));
}

void TTransiver::AppendUnsigned(std::uint32_t value, std::uint8_t bits) {
  // BitCount counts every field bit handed in, whether it stays in the accumulator or goes out in
  // a word.
  BitCount += bits;
  const unsigned free = 32u - Count;
  if (bits <= free) {
    Acc = ShiftLeft(Acc, bits) | value;
    Count = static_cast<std::uint8_t>(Count + bits);
    // A full accumulator stays until the next field needs room or the transport is flushed.
    return;
  }
  // When the field does not fit, its high bits fill the word and its low bits start the next one:
  // with Count 30 and a 5-bit field, 2 bits are flushed and 3 stay, with Count 3.
  const unsigned rest = bits - free;
  Acc = ShiftLeft(Acc, free) | ShiftRight(value, rest);
  Count = 32;
  FlushWord();
  Acc = value & LowMask(rest);
  Count = static_cast<std::uint8_t>(rest);
}

std::int32_t TTransiver::ReadBitsAcrossWords(std::uint32_t& value, std::uint8_t bits) {
  if (bits > 32) throw ETransiverError("A bit field is at most 32 bits wide, not " + std::to_string(bits));
  // BitCount grows by the bits asked for, even when fewer arrive.
  BitCount += bits;
  std::uint64_t result = 0;
  unsigned got = 0;
  while (got < bits) {
    if (Count == 0) {
      FillWord();
      // The transport has run dry: the bits gathered so far are returned, and the smaller count
      // tells the caller.
      if (Count == 0) break;
    }
    const unsigned take = std::min<unsigned>(Count, bits - got);
    // The field's next bits are the highest `take` of the Count bits still unread in the
    // accumulator.
    result = (result << take) | (ShiftRight(Acc, Count - take) & LowMask(take));
    Count = static_cast<std::uint8_t>(Count - take);
    got += take;
  }
  value = static_cast<std::uint32_t>(result);
  return static_cast<std::int32_t>(got);
}

// ---- TFileTransiver -------------------------------------------------------------------------

TFileTransiver::TFileTransiver(TTransiverMode mode, const std::string& file_name)
    : TTransiver(mode), file_name_(file_name) {
  const bool writer = mode == TTransiverMode::Writer;
  // A writer truncates an existing file.
  file_ = std::fopen(file_name.c_str(), writer ? "wb" : "rb");
  if (file_ == nullptr) {
    throw ETransiverError((writer ? "Cannot create file " : "Cannot open file ") + file_name + ": " +
                          std::strerror(errno));
  }
}

TFileTransiver::~TFileTransiver() {
  try {
    Close();
  } catch (...) {
    // Destruction cannot report; callers that need to know call Close themselves.
  }
}

void TFileTransiver::Close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  bool written = true;
  if (Mode == TTransiverMode::Writer) {
    try {
      FlushWord();
    } catch (const ETransiverError&) {
      written = false;
    }
  }
  // The handle is forgotten before fclose, so a second Close does nothing even after this one has
  // thrown, and the file is closed even when the last word could not be written.
  file_ = nullptr;
  if (std::fclose(file) != 0) written = false;
  if (!written) throw ETransiverError("Cannot write file " + file_name_);
}

void TFileTransiver::FlushWord() {
  // Left-aligns a partial word; a full word is unchanged and an empty one becomes 0.
  Acc = ShiftLeft(Acc, 32u - Count);
  // Acc and Count are cleared before the write, so after a failed write that word is gone.
  unsigned char bytes[4];
  StoreLittleEndian(Acc, bytes);
  Acc = 0;
  Count = 0;
  if (std::fwrite(bytes, 1, sizeof bytes, file_) != sizeof bytes) {
    throw ETransiverError("Cannot write file " + file_name_);
  }
}

void TFileTransiver::FillWord() {
  // Fewer than four bytes left in the read-ahead means no whole word is buffered, so the buffer is
  // topped up from the file.
  if (read_end_ - read_at_ < 4) {
    if (read_ahead_.empty()) read_ahead_.resize(kReadAheadBytes);
    // The bytes of a word cut by the end of the last piece go first.
    const std::size_t kept = read_end_ - read_at_;
    std::copy(read_ahead_.begin() + static_cast<std::ptrdiff_t>(read_at_),
              read_ahead_.begin() + static_cast<std::ptrdiff_t>(read_end_), read_ahead_.begin());
    read_at_ = 0;
    read_end_ = kept + std::fread(read_ahead_.data() + kept, 1, read_ahead_.size() - kept, file_);
    // The words that arrived before a read error are still delivered; the error comes when
    // the next word is missing.
    if (read_end_ < 4) {
      // One to three trailing bytes at the end of the file never make a word and are not
      // delivered.
      if (std::ferror(file_)) throw ETransiverError("Cannot read file " + file_name_);
      Count = 0;
      return;
    }
  }
  const unsigned char* bytes = read_ahead_.data() + read_at_;
  Acc = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  read_at_ += 4;
  Count = 32;
}

// ---- TMemTransmiter -------------------------------------------------------------------------

TMemTransmiter::TMemTransmiter(std::int32_t block_size, TCallback callback, void* context)
    : TTransiver(TTransiverMode::Writer), max_words_(block_size / 4 - 1), callback_(callback), context_(context) {
  // max_words_ is already set from block_size by now, but the buffer is sized only after this
  // check: a 16-byte block gives 3 full words plus 1 spare slot.
  if (block_size < 8)
    throw ETransiverError("A transmitter block holds at least 8 bytes, not " + std::to_string(block_size));
  buffer_.assign(static_cast<std::size_t>(max_words_) + 1, 0);
}

TMemTransmiter::~TMemTransmiter() {
  try {
    Flush();
  } catch (...) {
    // The callback's failure has nowhere to go from a destructor.
  }
}

void TMemTransmiter::FlushWord() {
  if (Count != 32) std::puts("Error TMemTransmiter");
  // Reached from AppendUnsigned with a full accumulator; a block is handed out as soon as it holds
  // max_words_ full words.
  buffer_[static_cast<std::size_t>(word_count_)] = Acc;
  ++word_count_;
  Acc = 0;
  Count = 0;
  if (word_count_ == max_words_) Flush();
}

void TMemTransmiter::Flush() {
  // The spare slot takes the left-aligned partial word; word_count_ never exceeds max_words_ here,
  // so the slot exists.
  buffer_[static_cast<std::size_t>(word_count_)] = ShiftLeft(Acc, 32u - Count);
  // Three full words and 5 pending bits report 101 bits; the callback is called even when no bits
  // are pending.
  const std::int32_t nbits = word_count_ * 32 + Count;
  if (callback_ != nullptr) callback_(context_, buffer_.data(), nbits);
  Acc = 0;
  Count = 0;
  word_count_ = 0;
}

// ---- TMemReceiver ---------------------------------------------------------------------------

TMemReceiver::TMemReceiver(TDataEvent on_data) : TTransiver(TTransiverMode::Reader), on_data_(std::move(on_data)) {}

std::int32_t TMemReceiver::PutBlock(const std::uint32_t* words, std::int32_t nbits) {
  if (nbits < 0) throw ETransiverError("A block cannot hold " + std::to_string(nbits) + " bits");
  if (words == nullptr && nbits > 0)
    throw ETransiverError("A block of " + std::to_string(nbits) + " bits has no words");
  // Only the words the bit count covers are copied: 33 bits take 2 words.
  const std::size_t word_count = (static_cast<std::size_t>(nbits) + 31) / 32;
  blocks_.push_back(TBlock{nbits, std::vector<std::uint32_t>(words, words + word_count)});
  unloaded_ += nbits;
  if (on_data_) on_data_(GetAvailable());
  return nbits;
}

TMemReceiver::TPosition TMemReceiver::Current() const {
  return TPosition{unloaded_, Acc, Count, bit_pos_, block_index_};
}

void TMemReceiver::SavePosition() { saved_ = Current(); }

void TMemReceiver::RestorePosition(bool commit) {
  if (!commit) {
    // Rolling back restores the reading position; the blocks are not touched, so the bits read
    // since SavePosition can be read again.
    unloaded_ = saved_.Unloaded;
    Acc = saved_.Acc;
    Count = saved_.Count;
    bit_pos_ = saved_.BitPos;
    block_index_ = saved_.BlockIndex;
    return;
  }
  // Once committed, no roll-back can reach behind the current block again.
  blocks_.erase(blocks_.begin(), blocks_.begin() + block_index_);
  block_index_ = 0;
  // Erasing shifts the block indices, so the saved position is renewed to match them.
  SavePosition();
}

std::int32_t TMemReceiver::ReadBitsAcrossWords(std::uint32_t& value, std::uint8_t bits) {
  // A field is read whole or not at all: when too few bits are available, nothing is consumed and
  // BitCount stays unchanged.
  if (bits > GetAvailable()) {
    value = 0;
    return 0;
  }
  return TTransiver::ReadBitsAcrossWords(value, bits);
}

void TMemReceiver::FillWord() {
  // Bits are taken up to each block's declared end, so a block whose bit count is not a
  // multiple of 32 is followed seamlessly by the next one.
  while (Count < 32 && static_cast<std::size_t>(block_index_) < blocks_.size()) {
    const TBlock* block = &blocks_[static_cast<std::size_t>(block_index_)];
    if (bit_pos_ >= block->NBits) {
      // The last block is kept even when exhausted, so the bits of a block put in later follow
      // straight on from it.
      if (static_cast<std::size_t>(block_index_) + 1 >= blocks_.size()) break;
      ++block_index_;
      bit_pos_ = 0;
      continue;
    }
    const unsigned offset = static_cast<unsigned>(bit_pos_) % 32u;
    // Each step takes the fewest of: the room left in Acc, the bits left in the current block
    // word, and the bits left in the block; a 40-bit block at bit 32 gives at most 8.
    const unsigned take = std::min({32u - Count, 32u - offset, static_cast<unsigned>(block->NBits - bit_pos_)});
    const std::uint32_t word = block->Words[static_cast<std::size_t>(bit_pos_) / 32];
    Acc = ShiftLeft(Acc, take) | (ShiftRight(word, 32u - offset - take) & LowMask(take));
    Count = static_cast<std::uint8_t>(Count + take);
    bit_pos_ += static_cast<std::int32_t>(take);
    // unloaded_ counts the bits put in but not yet moved into the accumulator.
    unloaded_ -= take;
  }
}
