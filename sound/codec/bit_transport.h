#pragma once
// TTransiver, TFileTransiver, TMemTransmiter, TMemReceiver, TTransiverMode, ETransiverError:
// bit transports under the SF6 coder. Fields of 0..32 bits are packed most significant bit
// first into 32-bit words (bit 31 of the first word is the first bit of the stream); the
// transports move those words to a file, to a caller block by block, or back from blocks a
// caller hands in.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/exception.h"

// A misused transport (a value that does not fit its field) or a file that cannot be
// opened, read or written.
class ETransiverError : public Exception {
 public:
  using Exception::Exception;
};

// Which way a transport moves the bits.
enum class TTransiverMode { Writer, Reader };

// The coders call WriteBits and ReadBits once per field, tens of thousands of times per second
// of sound, so both are inline: a field that fits the accumulator (most of them) costs a few
// shifts, and only the transport's own word handling is a virtual call.
class TTransiver {
 public:
  explicit TTransiver(TTransiverMode mode);
  virtual ~TTransiver() = default;
  TTransiver(const TTransiver&) = delete;
  TTransiver& operator=(const TTransiver&) = delete;

  // Appends a field of Bits bits (0..32). A value >= 0 is stored in Bits bits; a negative
  // value as a 1 bit followed by its magnitude in Bits - 1 bits. A value that does not fit
  // raises ETransiverError and writes nothing.
  void WriteBits(std::int32_t value, std::uint8_t bits) {
    if (value >= 0 && bits <= 32u - Count && (static_cast<std::uint64_t>(value) >> bits) == 0) {
      BitCount += bits;
      Acc = ShiftLeft(Acc, bits) | static_cast<std::uint32_t>(value);
      Count = static_cast<std::uint8_t>(Count + bits);
      return;
    }
    WriteBitsAcrossWords(value, bits);
  }
  // Reads up to Bits bits (0..32) as an unsigned value; returns how many arrived, fewer than
  // Bits only at the end of the data.
  std::int32_t ReadBits(std::uint32_t& value, std::uint8_t bits) {
    if (bits <= Count) {
      BitCount += bits;
      Count = static_cast<std::uint8_t>(Count - bits);
      value = ShiftRight(Acc, Count) & LowMask(bits);
      return bits;
    }
    return ReadBitsAcrossWords(value, bits);
  }

  // Bits written, or bits asked for by the reads.
  std::int64_t GetBitCount() const { return BitCount; }

 protected:
  // Shifts and masks of a 32-bit word by 0..32 places. Widths of 32 (a 32-bit field, an empty
  // or a full accumulator) are ordinary here, and a shift by the full width must give 0.
  static std::uint32_t ShiftLeft(std::uint32_t word, unsigned places) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(word) << places);
  }
  static std::uint32_t ShiftRight(std::uint32_t word, unsigned places) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(word) >> places);
  }
  static std::uint32_t LowMask(unsigned bits) { return static_cast<std::uint32_t>((std::uint64_t{1} << bits) - 1); }

  // A read of more bits than the accumulator holds: loads words as the field needs them.
  virtual std::int32_t ReadBitsAcrossWords(std::uint32_t& value, std::uint8_t bits);
  // Stores the accumulator as one word.
  virtual void FlushWord() = 0;
  // Loads the next bits into the accumulator; leaves Count 0 when there are none.
  virtual void FillWord() = 0;

  const TTransiverMode Mode;
  std::uint32_t Acc = 0;   // writer: pending bits; reader: unread bits; both in the low Count bits
  std::uint8_t Count = 0;  // 0..32
  std::int64_t BitCount = 0;

 private:
  // A field that is negative, does not fit, or does not fit the accumulator.
  void WriteBitsAcrossWords(std::int32_t value, std::uint8_t bits);
  void AppendUnsigned(std::uint32_t value, std::uint8_t bits);
};

// A file of little-endian 32-bit words.
class TFileTransiver : public TTransiver {
 public:
  // A writer creates or truncates the file; a reader opens an existing file. The name is a
  // path as the operating system takes it.
  TFileTransiver(TTransiverMode mode, const std::string& file_name);
  // Closes the file; a writer stores its last word first. Errors are lost here: call Close to
  // see them.
  ~TFileTransiver() override;

  // A writer stores its last (partial, left-aligned) word, even when nothing was written, and
  // the file is closed. Raises ETransiverError when the data did not reach the disk.
  void Close();

 protected:
  void FlushWord() override;
  void FillWord() override;

 private:
  std::string file_name_;
  std::FILE* file_ = nullptr;
  // A reader takes the file in pieces of this many bytes, so that a word costs no library call.
  static constexpr std::size_t kReadAheadBytes = 4096;
  std::vector<unsigned char> read_ahead_;
  std::size_t read_at_ = 0;   // the next unread byte of read_ahead_
  std::size_t read_end_ = 0;  // the end of the bytes read into it
};

// The coder's output in memory: words are collected in a buffer of a fixed block size and
// handed to a callback whenever MaxWords of them are full, and once more at the end.
class TMemTransmiter : public TTransiver {
 public:
  using TCallback = void (*)(void* context, std::uint32_t* words, std::int32_t nbits);

  // BlockSize in bytes, at least 8; a block carries BlockSize / 4 - 1 full words.
  TMemTransmiter(std::int32_t block_size, TCallback callback, void* context);
  // Hands on what is left (possibly no bit at all).
  ~TMemTransmiter() override;

  // Hands the collected words and the pending bits (left-aligned in one more word) to the
  // callback and starts a new block.
  void Flush();

  std::int32_t GetMaxWords() const { return max_words_; }

 protected:
  void FlushWord() override;
  void FillWord() override {}

 private:
  std::vector<std::uint32_t> buffer_;
  std::int32_t max_words_;
  std::int32_t word_count_ = 0;
  TCallback callback_;
  void* context_;
};

// The decoder's input: blocks of words handed in by a caller, read back as one stream of
// their declared bits. The reading position can be saved and then rolled back or committed,
// so that a frame whose bits have not all arrived can be read again later.
class TMemReceiver : public TTransiver {
 public:
  using TDataEvent = std::function<void(std::int64_t available)>;

  explicit TMemReceiver(TDataEvent on_data = {});

  void SetOnData(TDataEvent on_data) { on_data_ = std::move(on_data); }

  // Copies ceil(NBits / 32) words and makes their first NBits bits readable, then tells the
  // data handler. Returns NBits.
  std::int32_t PutBlock(const std::uint32_t* words, std::int32_t nbits);

  void SavePosition();
  // Commit = false goes back to the saved position. Commit = true keeps the reading done
  // since, releases the blocks it has left and saves the new position.
  void RestorePosition(bool commit);

  // ReadBits is all or nothing here: when fewer than Bits bits are available, nothing is read
  // and 0 is returned.

  // Bits not yet read.
  std::int64_t GetAvailable() const { return unloaded_ + Count; }
  std::size_t GetBlockCount() const { return blocks_.size(); }

 protected:
  std::int32_t ReadBitsAcrossWords(std::uint32_t& value, std::uint8_t bits) override;
  void FlushWord() override {}
  void FillWord() override;

 private:
  struct TBlock {
    std::int32_t NBits;
    std::vector<std::uint32_t> Words;
  };
  struct TPosition {
    std::int64_t Unloaded = 0;
    std::uint32_t Acc = 0;
    std::uint8_t Count = 0;
    std::int32_t BitPos = 0;
    std::int32_t BlockIndex = 0;
  };

  TPosition Current() const;

  TDataEvent on_data_;
  std::deque<TBlock> blocks_;
  std::int64_t unloaded_ = 0;     // bits of the blocks not yet loaded into the accumulator
  std::int32_t bit_pos_ = 0;      // next bit to load within the current block
  std::int32_t block_index_ = 0;  // the current block
  TPosition saved_;
};
