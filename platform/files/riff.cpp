// RiffFile: finding, reading and writing chunks over a C library file.
#include "platform/files/riff.h"

#include <limits>

namespace platform {
namespace {

std::uint32_t LittleEndian32(const unsigned char* bytes) {
  // Little-endian: bytes 10 00 00 00 give 16.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

const char* ModeString(RiffFile::Mode mode) {
  switch (mode) {
    case RiffFile::Mode::Read: return "rb";
    // Create truncates or makes the file and still allows reading back; ReadWrite needs the file
    // to exist.
    case RiffFile::Mode::Create: return "w+b";
    case RiffFile::Mode::ReadWrite: return "r+b";
  }
  return "rb";
}

}  // namespace

void RiffFile::TurnTo(LastOperation next) {
  // A C stream needs a seek between reading and writing; a zero SEEK_CUR seek provides it without
  // moving. None, set after Open, Seek and Flush, means no seek is owed.
  if (last_ != LastOperation::None && last_ != next) fseeko(file_.get(), 0, SEEK_CUR);
  last_ = next;
}

bool RiffFile::Open(const std::string& native_path, Mode mode) {
  Close();
  last_ = LastOperation::None;
  file_.reset(std::fopen(native_path.c_str(), ModeString(mode)));
  return IsOpen();
}

bool RiffFile::Close() {
  if (!file_) return true;
  // release() comes first so file_ no longer owns the stream even when fclose fails.
  return std::fclose(file_.release()) == 0;
}

std::int64_t RiffFile::Read(void* destination, std::int64_t bytes) {
  if (!file_ || bytes < 0) return -1;
  if (bytes == 0) return 0;
  TurnTo(LastOperation::Read);
  const std::size_t got = std::fread(destination, 1, static_cast<std::size_t>(bytes), file_.get());
  // A short read without a stream error is end of file and returns the count; an error returns -1
  // and is cleared so later calls are not stuck.
  if (got < static_cast<std::size_t>(bytes) && std::ferror(file_.get())) {
    std::clearerr(file_.get());
    return -1;
  }
  return static_cast<std::int64_t>(got);
}

std::int64_t RiffFile::Write(const void* source, std::int64_t bytes) {
  if (!file_ || bytes < 0) return -1;
  if (bytes == 0) return 0;
  TurnTo(LastOperation::Write);
  const std::size_t put = std::fwrite(source, 1, static_cast<std::size_t>(bytes), file_.get());
  if (put < static_cast<std::size_t>(bytes) && std::ferror(file_.get())) {
    std::clearerr(file_.get());
    // A partial write still returns the bytes put; -1 only when none were.
    if (put == 0) return -1;
  }
  return static_cast<std::int64_t>(put);
}

std::int64_t RiffFile::Seek(std::int64_t offset, int origin) {
  if (!file_) return -1;
  if (fseeko(file_.get(), static_cast<off_t>(offset), origin) != 0) return -1;
  last_ = LastOperation::None;
  return Tell();
}

std::int64_t RiffFile::Tell() const {
  if (!file_) return -1;
  return static_cast<std::int64_t>(ftello(file_.get()));
}

std::int64_t RiffFile::Size() const {
  if (!file_) return -1;
  // The position is saved, the end read, then the position restored; a failing step returns -1 and
  // may leave the position moved.
  const off_t here = ftello(file_.get());
  if (here < 0 || fseeko(file_.get(), 0, SEEK_END) != 0) return -1;
  const off_t size = ftello(file_.get());
  if (fseeko(file_.get(), here, SEEK_SET) != 0) return -1;
  last_ = LastOperation::None;
  return static_cast<std::int64_t>(size);
}

bool RiffFile::Flush() {
  if (!file_) return false;
  last_ = LastOperation::None;
  return std::fflush(file_.get()) == 0;
}

bool RiffFile::Descend(RiffChunk& chunk, const RiffChunk* parent, RiffFind find) {
  if (!file_) return false;
  // Without a parent the search is unbounded; with one it stops at the parent's data end.
  const std::int64_t limit = parent ? parent->DataEnd() : std::numeric_limits<std::int64_t>::max();
  std::int64_t offset = Tell();
  if (offset < 0) return false;
  for (;;) {
    // Written as "offset > limit - 8" so that the unbounded limit cannot overflow; eight header
    // bytes must fit before the limit.
    if (offset > limit - 8) return false;
    // Each pass seeks anew, since reading a form type moves the position.
    if (Seek(offset) != offset) return false;
    unsigned char header[12];
    if (Read(header, 8) != 8) return false;
    RiffChunk found;
    found.Id = LittleEndian32(header);
    found.Size = LittleEndian32(header + 4);
    found.DataOffset = offset + 8;
    // RIFF and LIST chunks carry a 4-byte form type counted in Size, so a Size below 4 fails.
    const bool has_form = found.Id == kRiffId || found.Id == kListId;
    if (has_form) {
      if (found.Size < 4 || Read(header + 8, 4) != 4) return false;
      found.FormType = LittleEndian32(header + 8);
    }
    bool wanted = false;
    // chunk is input as well as output: its Id or FormType, set by the caller, says what to match.
    switch (find) {
      case RiffFind::Next: wanted = true; break;
      case RiffFind::Chunk: wanted = found.Id == chunk.Id; break;
      case RiffFind::Riff: wanted = found.Id == kRiffId && found.FormType == chunk.FormType; break;
      case RiffFind::List: wanted = found.Id == kListId && found.FormType == chunk.FormType; break;
    }
    if (wanted) {
      // On success the position is just past the header, and past the form type for RIFF and LIST.
      chunk = found;
      return true;
    }
    // Skips to the next sibling, at found.End() as RiffChunk defines it.
    offset = found.End();
  }
}

// Moving to the chunk's end lets the next Descend continue from the following sibling.
bool RiffFile::Ascend(const RiffChunk& chunk) { return file_ && Seek(chunk.End()) == chunk.End(); }

}  // namespace platform
