/*
 * Checks RiffFile against hand-built RIFF images: each test assembles bytes with the fixture's
 * helpers, writes them to a scratch file, opens it, and checks what Descend, Ascend, Read, Write,
 * Seek, Tell and Size report. Put appends raw text, and Put32 appends a 32-bit value low byte
 * first. Chunk frames a body with its id and size and pads odd bodies. Form puts a form type
 * before its chunks and wraps the result as a chunk, and Concat joins the pieces. ReadBack returns
 * what actually reached the disk, so tests can check writes after the file is closed.
 */
#include "platform/files/riff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

using platform::MakeFourCC;
using platform::RiffChunk;
using platform::RiffFile;
using platform::RiffFind;
using Bytes = std::vector<unsigned char>;

class RiffFileTest : public ::testing::Test {
 protected:
  // Every call writes to the same name and truncates, so a second call in one test replaces the
  // earlier image. The returned path goes straight into Open.
  std::string Write(const Bytes& bytes) {
    const std::string path = folder_ + "/file.riff";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // istreambuf_iterator copies bytes as they are, with no whitespace skipping, so the result
  // matches the file exactly, including zeros and pad bytes.
  Bytes ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static void Put(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
  // Low byte first: 5 becomes 05 00 00 00, and 0xFFFFFFFF becomes four 0xFF bytes.
  static void Put32(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
  // The size field holds the body length without the pad. Chunk("odd ", {1, 2, 3}) is 4 + 4 + 3 +
  // 1 = 12 bytes with size field 3. Passing pad as false leaves an odd body unpadded.
  static Bytes Chunk(const std::string& id, const Bytes& body, bool pad = true) {
    Bytes out;
    Put(out, id);
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // The pad is 0xEE rather than zero and is not counted in the size field.
    if (pad && body.size() % 2) out.push_back(0xEE);
    return out;
  }
  // The size counts the 4-byte form type plus the chunks. Form("LIST", "INFO", Chunk("cccc", {7,
  // 7})) has size 4 + 10 = 14, which is the size the Next test expects for LIST.
  static Bytes Form(const std::string& id, const std::string& form, const Bytes& chunks) {
    Bytes body;
    Put(body, form);
    body.insert(body.end(), chunks.begin(), chunks.end());
    return Chunk(id, body);
  }
  static Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  }

  // scratch_ is declared before folder_, so it is built first and folder_ reads the path of a
  // folder that already exists.
  testutil::ScratchFolder scratch_;
  std::string folder_ = scratch_.Path();
};

// Layout: RIFF header and "TEST" at 0 to 12, "odd " at 12 to 24 (with its pad), LIST at 24 to 36,
// and "want" at 36 with its data at 44.
TEST_F(RiffFileTest, DescendSkipsOtherChunksAndTheirPadBytes) {
  // "odd " has 3 data bytes and a pad byte; the search must step over both.
  const Bytes file = Form(
      "RIFF", "TEST",
      Concat({Chunk("odd ", {1, 2, 3}), Chunk("LIST", {'I', 'N', 'F', 'O'}), Chunk("want", {10, 20, 30, 40, 50})}));
  RiffFile riff;
  ASSERT_TRUE(riff.Open(Write(file), RiffFile::Mode::Read));

  RiffChunk outer;
  outer.FormType = MakeFourCC('T', 'E', 'S', 'T');
  // A Riff search matches the chunk id and the FormType set just before. No parent is given, so it
  // searches from the current position.
  ASSERT_TRUE(riff.Descend(outer, nullptr, RiffFind::Riff));
  EXPECT_EQ(outer.Id, platform::kRiffId);
  EXPECT_EQ(outer.Size, file.size() - 8);
  // DataOffset is just past the 8-byte header, where the form type begins. Tell, by contrast, is
  // already past the form type.
  EXPECT_EQ(outer.DataOffset, 8);
  EXPECT_EQ(riff.Tell(), 12);

  RiffChunk wanted;
  wanted.Id = MakeFourCC('w', 'a', 'n', 't');
  // With a parent, the search starts at the current position and steps over "odd " and LIST up to
  // the parent's end.
  ASSERT_TRUE(riff.Descend(wanted, &outer, RiffFind::Chunk));
  EXPECT_EQ(wanted.Size, 5u);
  EXPECT_EQ(wanted.DataOffset, 12 + 12 + 12 + 8);
  // End adds the pad: 5 data bytes are odd, so End is DataOffset + 6.
  EXPECT_EQ(wanted.End(), wanted.DataOffset + 6);
  unsigned char data[5] = {};
  // After Descend the position is at the chunk's data, so Read returns the body from its first
  // byte.
  ASSERT_EQ(riff.Read(data, 5), 5);
  EXPECT_EQ(data[0], 10);
  EXPECT_EQ(data[4], 50);
}

TEST_F(RiffFileTest, NextWalksEveryChunkAndAscendLandsPastThePad) {
  // The image is four top-level chunks with no enclosing RIFF. "aaaa" and "dddd" are odd and
  // padded, and "bbbb" is empty.
  const Bytes file = Concat({Chunk("aaaa", {1}), Chunk("bbbb", {}), Form("LIST", "INFO", Chunk("cccc", {7, 7})),
                             Chunk("dddd", {1, 2, 3, 4, 5, 6, 7})});
  RiffFile riff;
  ASSERT_TRUE(riff.Open(Write(file), RiffFile::Mode::Read));
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  RiffChunk chunk;
  // Next takes whatever chunk comes next and ends with false at end of file. Because Ascend moves
  // to the chunk's end, the "cccc" inside LIST is never visited.
  while (riff.Descend(chunk, nullptr, RiffFind::Next)) {
    std::string id(4, ' ');
    // The Id's lowest byte holds the first character, as the expected "LIST" confirms.
    for (int i = 0; i < 4; ++i) id[static_cast<std::size_t>(i)] = static_cast<char>(chunk.Id >> (8 * i));
    seen.emplace_back(id, chunk.Size);
    ASSERT_TRUE(riff.Ascend(chunk));
    // Ascend lands on End, past any pad byte. Without it the next Next would read from the middle
    // of the data.
    EXPECT_EQ(riff.Tell(), chunk.End());
  }
  const std::vector<std::pair<std::string, std::uint32_t>> expected = {
      {"aaaa", 1}, {"bbbb", 0}, {"LIST", 14}, {"dddd", 7}};
  EXPECT_EQ(seen, expected);
}

TEST_F(RiffFileTest, SearchStaysInsideTheParent) {
  // "late" exists, but after the end of the RIFF chunk that is searched.
  const Bytes file = Concat({Form("RIFF", "WAVE", Chunk("fmt ", {1, 2})), Chunk("late", {1, 2})});
  RiffFile riff;
  ASSERT_TRUE(riff.Open(Write(file), RiffFile::Mode::Read));
  RiffChunk outer;
  outer.FormType = MakeFourCC('W', 'A', 'V', 'E');
  ASSERT_TRUE(riff.Descend(outer, nullptr, RiffFind::Riff));
  RiffChunk late;
  late.Id = MakeFourCC('l', 'a', 't', 'e');
  // The search is bounded by outer's end, so "late" is not found even though it lies further on in
  // the file.
  EXPECT_FALSE(riff.Descend(late, &outer, RiffFind::Chunk));
  EXPECT_EQ(late.Size, 0u) << "a failed search leaves the chunk as it was";
  ASSERT_TRUE(riff.Ascend(outer));
  // With no parent the search runs to the end of the file. Ascend(outer) left the position at
  // outer's end, right before "late".
  EXPECT_TRUE(riff.Descend(late, nullptr, RiffFind::Chunk));
}

TEST_F(RiffFileTest, FormAndListSearchesMatchTheFormType) {
  // The first RIFF is an AVI form holding an empty "junk" chunk (20 bytes in all). The WAVE form
  // follows, holding an "adtl" LIST, and an "INFO" LIST comes after both forms.
  const Bytes file = Concat({Form("RIFF", "AVI ", Chunk("junk", {})), Form("RIFF", "WAVE", Form("LIST", "adtl", {})),
                             Form("LIST", "INFO", {})});
  RiffFile riff;
  ASSERT_TRUE(riff.Open(Write(file), RiffFile::Mode::Read));
  RiffChunk wave;
  wave.FormType = MakeFourCC('W', 'A', 'V', 'E');
  // The AVI form has the right id but the wrong form type, so it is skipped. 20 bytes of AVI form
  // plus the 8-byte header give the DataOffset of 28.
  ASSERT_TRUE(riff.Descend(wave, nullptr, RiffFind::Riff));
  EXPECT_EQ(wave.DataOffset, 12 + 8 + 8);
  RiffChunk info;
  info.FormType = MakeFourCC('I', 'N', 'F', 'O');
  // The List search compares the form type as well as the id. The INFO list lies past wave's end
  // and so is out of reach.
  EXPECT_FALSE(riff.Descend(info, &wave, RiffFind::List)) << "only an adtl list is inside";
}

TEST_F(RiffFileTest, TruncatedOrLyingHeadersEndTheSearch) {
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes huge;
  Put(huge, "skip");
  // The "want" bytes sit inside the body this header claims, so they are not a chunk header.
  // Honouring the size means stepping past the end of the file, and the search must then fail.
  Put32(huge, 0xFFFFFFFF);  // claims 4 GB that are not there
  Put(huge, "want");
  const std::vector<Case> cases = {
      {"empty file", {}},
      {"half a header", {'w', 'a', 'n', 't', 4, 0}},
      {"RIFF without its form type", {'R', 'I', 'F', 'F', 2, 0, 0, 0, 'W', 'A'}},
      {"a skipped chunk running past the end", huge},
  };
  for (const Case& c : cases) {
    RiffFile riff;
    ASSERT_TRUE(riff.Open(Write(c.file), RiffFile::Mode::Read)) << c.what;
    RiffChunk chunk;
    chunk.Id = MakeFourCC('w', 'a', 'n', 't');
    // Both fields are set so that the same record serves both the Chunk search and the Riff
    // search.
    chunk.FormType = MakeFourCC('W', 'A', 'V', 'E');
    EXPECT_FALSE(riff.Descend(chunk, nullptr, RiffFind::Chunk)) << c.what;
    // Seek(0) rewinds so that the Riff search starts from the beginning again.
    EXPECT_TRUE(riff.Seek(0) == 0) << c.what;
    EXPECT_FALSE(riff.Descend(chunk, nullptr, RiffFind::Riff)) << c.what;
  }
}

// Traced contents: "abcdefgh", then "XY" at offset 2 gives "abXYefgh" with the position at 4.
// Reading 2 gives "ef" and moves to 6. Writing "!" gives "abXYef!h".
TEST_F(RiffFileTest, CreateReadWriteSeekAndSize) {
  const std::string path = folder_ + "/new.riff";
  {
    RiffFile riff;
    ASSERT_TRUE(riff.Open(path, RiffFile::Mode::Create));
    EXPECT_EQ(riff.Write("abcdefgh", 8), 8);
    EXPECT_EQ(riff.Size(), 8);
    EXPECT_EQ(riff.Tell(), 8) << "Size leaves the position where it was";
    EXPECT_EQ(riff.Seek(2), 2);
    EXPECT_EQ(riff.Write("XY", 2), 2);
    char back[8] = {};
    EXPECT_EQ(riff.Read(back, 2), 2) << "a read straight after a write";
    EXPECT_EQ(std::string(back, 2), "ef");
    EXPECT_EQ(riff.Write("!", 1), 1) << "and a write straight after a read";
    // SEEK_END and SEEK_CUR offsets are relative, as with fseek: 0 from the end is 8, and -8 from
    // there is 0.
    EXPECT_EQ(riff.Seek(0, SEEK_END), 8);
    EXPECT_EQ(riff.Seek(-8, SEEK_CUR), 0);
    EXPECT_EQ(riff.Read(back, 8), 8);
    EXPECT_EQ(std::string(back, 8), "abXYef!h");
    EXPECT_EQ(riff.Read(back, 8), 0) << "at the end a read brings nothing, and that is no error";
    EXPECT_TRUE(riff.Close());
  }
  {
    RiffFile riff;
    // ReadWrite keeps the existing contents, unlike Create.
    ASSERT_TRUE(riff.Open(path, RiffFile::Mode::ReadWrite));
    EXPECT_EQ(riff.Seek(7), 7);
    EXPECT_EQ(riff.Write("?", 1), 1);
  }  // closed by the destructor, which writes out the buffer
  // The '?' written at offset 7 shows the destructor wrote the pending byte.
  EXPECT_EQ(ReadBack(path), (Bytes{'a', 'b', 'X', 'Y', 'e', 'f', '!', '?'}));
  {
    RiffFile riff;
    // Opening an existing file with Create and doing nothing else empties it.
    ASSERT_TRUE(riff.Open(path, RiffFile::Mode::Create));
  }
  EXPECT_TRUE(ReadBack(path).empty()) << "creating truncates";
}

TEST_F(RiffFileTest, ClosedAndMissingFilesAnswerWithFailures) {
  RiffFile riff;
  // Create does not make missing parent folders, so the second Open also fails and the object
  // stays closed.
  EXPECT_FALSE(riff.Open(folder_ + "/missing.riff", RiffFile::Mode::Read));
  EXPECT_FALSE(riff.Open(folder_ + "/no/such/folder.riff", RiffFile::Mode::Create));
  EXPECT_FALSE(riff.IsOpen());
  char byte = 0;
  // With no open file, each operation answers -1 or false instead of touching a handle.
  EXPECT_EQ(riff.Read(&byte, 1), -1);
  EXPECT_EQ(riff.Write(&byte, 1), -1);
  EXPECT_EQ(riff.Seek(0), -1);
  EXPECT_EQ(riff.Tell(), -1);
  EXPECT_EQ(riff.Size(), -1);
  RiffChunk chunk;
  EXPECT_FALSE(riff.Descend(chunk, nullptr, RiffFind::Next));
  EXPECT_FALSE(riff.Ascend(chunk));
  // Close on a file that never opened reports success.
  EXPECT_TRUE(riff.Close());

  // A read-only file refuses writes.
  RiffFile reader;
  ASSERT_TRUE(reader.Open(Write({1, 2, 3}), RiffFile::Mode::Read));
  EXPECT_EQ(reader.Write(&byte, 1), -1);
  EXPECT_EQ(reader.Read(&byte, 1), 1) << "and stays usable after the refused write";
}

TEST_F(RiffFileTest, MovingHandsTheFileOver) {
  RiffFile first;
  // Write({1, 2, 3}) writes a 3-byte file and returns its path.
  ASSERT_TRUE(first.Open(Write({1, 2, 3}), RiffFile::Mode::Read));
  // Moving hands the open file over and leaves the source closed.
  RiffFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): a moved-from file is closed
  ASSERT_TRUE(second.IsOpen());
  RiffFile third;
  third = std::move(second);
  unsigned char byte = 0;
  // The handle moved on twice still reads from position 0, giving the first byte, 1.
  EXPECT_EQ(third.Read(&byte, 1), 1);
  EXPECT_EQ(byte, 1);
}

}  // namespace
