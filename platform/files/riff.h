#pragma once
// RiffFile, RiffChunk, RiffFind, FourCC: chunk-structured RIFF files (WAVE sounds, among
// others) read and written over the C library's buffered files. A chunk is an 8-byte header
// (four-character id, 32-bit little-endian size) followed by its data and, when the size is
// odd, one pad byte; "RIFF" and "LIST" chunks begin their data with a four-character form type
// and hold subchunks.
//
// Calls report failure by their result and never throw: the sound engine's file routines turn
// failures into their own result codes, and a broken file must not take anything down with it.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/files/cfile.h"

namespace platform {

using FourCC = std::uint32_t;

// The id as it is stored: the first character in the lowest byte.
constexpr FourCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<FourCC>(static_cast<unsigned char>(a)) | static_cast<FourCC>(static_cast<unsigned char>(b)) << 8 |
         static_cast<FourCC>(static_cast<unsigned char>(c)) << 16 |
         static_cast<FourCC>(static_cast<unsigned char>(d)) << 24;
}
constexpr FourCC kRiffId = MakeFourCC('R', 'I', 'F', 'F');
constexpr FourCC kListId = MakeFourCC('L', 'I', 'S', 'T');

struct RiffChunk {
  FourCC Id = 0;
  // Size of the data part as the header states it (for RIFF and LIST it counts the form
  // type too); the pad byte of an odd size is not included.
  std::uint32_t Size = 0;
  FourCC FormType = 0;          // RIFF and LIST only
  std::int64_t DataOffset = 0;  // file offset of the data part, just after the 8-byte header

  // One past the last data byte, and past the pad byte.
  std::int64_t DataEnd() const { return DataOffset + Size; }
  std::int64_t End() const { return DataEnd() + (Size & 1u); }
};

// What Descend looks for.
enum class RiffFind {
  Next,   // the next chunk, whatever its id
  Chunk,  // the next chunk whose id is chunk.Id
  Riff,   // the next "RIFF" chunk whose form type is chunk.FormType
  List,   // the next "LIST" chunk whose form type is chunk.FormType
};

class RiffFile {
 public:
  enum class Mode {
    Read,       // an existing file, read only
    Create,     // a new file, or an existing one truncated; read and write
    ReadWrite,  // an existing file, read and write
  };

  RiffFile() = default;
  RiffFile(RiffFile&&) noexcept = default;
  RiffFile& operator=(RiffFile&&) noexcept = default;
  RiffFile(const RiffFile&) = delete;
  RiffFile& operator=(const RiffFile&) = delete;
  ~RiffFile() { Close(); }

  // Closes any file this object had open first. False when the file cannot be opened.
  bool Open(const std::string& native_path, Mode mode);
  bool IsOpen() const { return file_ != nullptr; }
  // Writes out what is buffered and closes; false when that failed (the file is closed
  // either way). Closing a closed file succeeds.
  bool Close();

  // Bytes transferred (fewer at the end of the file), or -1 on an error or a closed file.
  std::int64_t Read(void* destination, std::int64_t bytes);
  std::int64_t Write(const void* source, std::int64_t bytes);
  // The new offset from the start of the file, or -1. Origin is SEEK_SET, SEEK_CUR or SEEK_END.
  std::int64_t Seek(std::int64_t offset, int origin = SEEK_SET);
  std::int64_t Tell() const;
  // Size of the file as it now stands, or -1.
  std::int64_t Size() const;
  // Hands buffered writes to the system; false when that failed.
  bool Flush();

  // Searches from the current position for the chunk that `find` names and leaves the file at
  // its data (for RIFF and LIST: just after the form type). With a parent, the search stays
  // inside the parent's data. On success `chunk` describes the chunk found; on failure it is
  // unchanged and the position is undefined.
  bool Descend(RiffChunk& chunk, const RiffChunk* parent, RiffFind find);
  // Moves to the end of the chunk, past its pad byte.
  bool Ascend(const RiffChunk& chunk);

 private:
  // The C library needs a seek between a write and a read on the same file (and back);
  // the object inserts one when the direction changes.
  enum class LastOperation { None, Read, Write };
  void TurnTo(LastOperation next);

  UniqueFile file_;
  mutable LastOperation last_ = LastOperation::None;
};

}  // namespace platform
