/*
 * Checks the SF6 bit transports against the independent model in bit_transport_model.h and against
 * bytes built by hand. Fields go in most significant bit first and are packed into 32-bit words
 * stored lowest byte first. A negative value is written as a 1 sign bit followed by its magnitude.
 * The file tests write through TFileTransiver, compare the bytes on disk and read them back. The
 * memory tests feed TMemTransmiter into a TBlockSink and hand-built blocks into TMemReceiver, with
 * every random source seeded so each run sees the same fields.
 */
#include "sound/codec/bit_transport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "bit_transport_model.h"
#include "scratch_folder.h"

namespace {

// A file that cannot be opened yields an empty string, so the byte comparison fails instead of
// throwing.
std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream truncates any earlier file at this path and closes at the end of the
  // statement, so the bytes are on disk before a reader opens it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Value is a signed int32, so the widest non-negative field it can carry is 0x7FFFFFFF in 32 bits.
struct TField {
  std::int32_t Value;
  std::uint8_t Bits;
};

// Fields of every width 0..32 at every accumulator fill, with the extreme values of each width.
std::vector<TField> EveryWidthAtEveryOffset() {
  std::vector<TField> fields;
  // The fixed seed keeps the field list, and so the expected file, the same on every run.
  std::mt19937 random(7);
  for (int offset = 0; offset < 32; ++offset) {
    for (std::uint8_t width = 0; width <= 32; ++width) {
      // The zero field of offset bits shifts the write position before each width is tried; at
      // offset 0 nothing is added.
      if (offset > 0) fields.push_back({0, static_cast<std::uint8_t>(offset)});
      // Width 32 stops at 0x7FFFFFFF because a larger value would be negative as int32 and go out
      // as sign and magnitude; width 0 gives max 0, so both of its fields are zero-width zeros.
      const std::uint64_t max = width == 32 ? 0x7FFFFFFFu : (std::uint64_t{1} << width) - 1;
      fields.push_back({static_cast<std::int32_t>(max), width});
      fields.push_back({static_cast<std::int32_t>(random() & max), width});
    }
  }
  return fields;
}

TBitModel ModelOf(const std::vector<TField>& fields) {
  TBitModel model;
  for (const TField& field : fields) {
    if (field.Value >= 0) {
      model.Append(static_cast<std::uint32_t>(field.Value), field.Bits);
    } else {
      // Mirrors the sign-magnitude form: -5 in 4 bits is a 1 and then 5 in 3 bits, giving 1101.
      model.Append(1, 1);
      model.Append(static_cast<std::uint64_t>(-static_cast<std::int64_t>(field.Value)), field.Bits - 1);
    }
  }
  return model;
}

// Each test's files go to a folder of its own.
class FileTransiver : public ::testing::Test {
 protected:
  std::filesystem::path TempFile(const std::string& name) const { return folder_.File(name); }

  testutil::ScratchFolder folder_;
};

}  // namespace

// ---- file transport -----------------------------------------------------------------------

TEST_F(FileTransiver, WritesTheMagicAsItsFirstFourBytes) {
  const auto path = TempFile("magic.sf6");
  {
    TFileTransiver writer(TTransiverMode::Writer, path.string());
    // Fields fill a word from its top and the word is stored lowest byte first, so the first
    // field, 0x00, ends up last: the word 0x00364653 is stored as 53 46 36 00.
    for (const std::int32_t byte : {0x00, 0x36, 0x46, 0x53}) writer.WriteBits(byte, 8);
  }
  // The braces end the writer before the file is read, so its last word is already in the file.
  EXPECT_EQ(ReadFileBytes(path), std::string("SF6\0", 4));
}

TEST_F(FileTransiver, WordCountsOfShortStreams) {
  struct Case {
    int OneBitFields;
    std::string Bytes;
  };
  const Case cases[] = {
      {0, std::string(4, '\0')},  // a writer given nothing still writes one word
      {32, std::string(4, '\xFF')},
      {33, std::string("\xFF\xFF\xFF\xFF\x00\x00\x00\x80", 8)},  // the 33rd bit is bit 31 of word 2
  };
  for (const Case& c : cases) {
    // Every case reuses one file name, so the sizes only match if each writer replaces what the
    // previous case left.
    const auto path = TempFile("ones.sf6");
    {
      TFileTransiver writer(TTransiverMode::Writer, path.string());
      for (int i = 0; i < c.OneBitFields; ++i) writer.WriteBits(1, 1);
      EXPECT_EQ(writer.GetBitCount(), c.OneBitFields);
    }
    EXPECT_EQ(ReadFileBytes(path), c.Bytes) << c.OneBitFields << " fields";
  }
}

TEST_F(FileTransiver, EveryWidthAtEveryOffsetMatchesAnIndependentPacking) {
  const std::vector<TField> fields = EveryWidthAtEveryOffset();
  const TBitModel model = ModelOf(fields);
  const auto path = TempFile("widths.sf6");
  {
    TFileTransiver writer(TTransiverMode::Writer, path.string());
    for (const TField& field : fields) writer.WriteBits(field.Value, field.Bits);
    // Close comes before the destructor, and the byte comparison needs the destructor to add
    // nothing after it.
    writer.Close();
  }
  ASSERT_EQ(ReadFileBytes(path), model.LittleEndianBytes());

  TFileTransiver reader(TTransiverMode::Reader, path.string());
  for (const TField& field : fields) {
    // A marker value, so a read that left value untouched would be caught; a 0-bit field must set
    // it to 0.
    std::uint32_t value = 0xDEADBEEF;
    ASSERT_EQ(reader.ReadBits(value, field.Bits), field.Bits);
    ASSERT_EQ(value, static_cast<std::uint32_t>(field.Value)) << int(field.Bits) << " bits";
  }
}

TEST_F(FileTransiver, NegativeValuesAreASignBitAndTheMagnitude) {
  const std::vector<TField> fields = {{-5, 4}, {-1, 2}, {-0x7FFFFFFF, 32}, {3, 3}};
  const auto path = TempFile("negative.sf6");
  {
    TFileTransiver writer(TTransiverMode::Writer, path.string());
    for (const TField& field : fields) writer.WriteBits(field.Value, field.Bits);
  }
  EXPECT_EQ(ReadFileBytes(path), ModelOf(fields).LittleEndianBytes());
  TFileTransiver reader(TTransiverMode::Reader, path.string());
  std::uint32_t value = 0;
  reader.ReadBits(value, 4);
  // The 4-bit field of -5 comes back as its raw sign and magnitude bits, 0b1101.
  EXPECT_EQ(value, 0b1101u);  // read back unsigned
}

TEST_F(FileTransiver, ValuesThatDoNotFitAreRefusedAndWriteNothing) {
  // In order: 1 needs a bit, 256 needs 9, -1 leaves no magnitude bit, 8 needs 4 magnitude bits but
  // has 3, 33 is wider than a word, and a magnitude of 2^31 does not fit 31 bits.
  const TField misfits[] = {{1, 0}, {256, 8}, {-1, 1}, {-8, 4}, {0, 33}, {-0x7FFFFFFF - 1, 32}};
  const auto path = TempFile("misfit.sf6");
  TFileTransiver writer(TTransiverMode::Writer, path.string());
  for (const TField& field : misfits) {
    EXPECT_THROW(writer.WriteBits(field.Value, field.Bits), ETransiverError) << field.Value << "/" << int(field.Bits);
  }
  // Refused writes add nothing to the bit count.
  EXPECT_EQ(writer.GetBitCount(), 0);
}

TEST_F(FileTransiver, ZeroBitFieldsMoveNothing) {
  const auto path = TempFile("zero.sf6");
  {
    TFileTransiver writer(TTransiverMode::Writer, path.string());
    writer.WriteBits(0, 0);
    writer.WriteBits(5, 3);
    writer.WriteBits(0, 0);
  }
  TFileTransiver reader(TTransiverMode::Reader, path.string());
  std::uint32_t value = 99;
  EXPECT_EQ(reader.ReadBits(value, 0), 0);
  // A 0-bit read returns 0 and clears value, here from 99.
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(reader.ReadBits(value, 3), 3);
  EXPECT_EQ(value, 5u);
}

TEST_F(FileTransiver, ReadingStopsAtTheEndAndIgnoresAPartialWord) {
  const auto path = TempFile("short.sf6");
  // The first four bytes form the word 0x12345678; the two 0xFF bytes are a partial word.
  WriteFileBytes(path, std::string("\x78\x56\x34\x12\xFF\xFF", 6));
  TFileTransiver reader(TTransiverMode::Reader, path.string());
  std::uint32_t value = 0;
  EXPECT_EQ(reader.ReadBits(value, 32), 32);
  EXPECT_EQ(value, 0x12345678u);
  // Only the partial word is left, and it yields no bits.
  EXPECT_EQ(reader.ReadBits(value, 8), 0);
  // 32 plus 8, so the refused read is counted too.
  EXPECT_EQ(reader.GetBitCount(), 40);  // the bits asked for

  TFileTransiver cut(TTransiverMode::Reader, path.string());
  EXPECT_EQ(cut.ReadBits(value, 20), 20);
  // 20 of 32 bits leave 12; the short read returns them right-aligned, 0x678 being the low 12 bits
  // of 0x12345678.
  EXPECT_EQ(cut.ReadBits(value, 16), 12);  // short: the bits that were there, first bit first
  EXPECT_EQ(value, 0x678u);
}

TEST_F(FileTransiver, EveryWholeWordIsReadWhateverTheFileSize) {
  // Sizes around the pieces the reader takes the file in, with and without a partial word.
  for (const std::size_t size : {4092u, 4096u, 4099u, 4100u, 8191u, 12300u}) {
    std::mt19937 random(static_cast<std::uint32_t>(size));
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    const auto path = TempFile("long.sf6");
    WriteFileBytes(path, bytes);
    TFileTransiver reader(TTransiverMode::Reader, path.string());
    // Only whole words are expected: 4099 bytes give 1024 words and leave 3 bytes over.
    for (std::size_t at = 0; at + 4 <= size; at += 4) {
      std::uint32_t word = 0;
      ASSERT_EQ(reader.ReadBits(word, 32), 32) << size << " bytes, at " << at;
      std::uint32_t expected = 0;
      // Builds the word from bytes at+3 down to at, undoing the little-endian storage.
      for (int i = 3; i >= 0; --i) expected = expected << 8 | static_cast<unsigned char>(bytes[at + i]);
      ASSERT_EQ(word, expected) << size << " bytes, at " << at;
    }
    std::uint32_t value = 0;
    // The 0 to 3 leftover bytes must give no bit.
    EXPECT_EQ(reader.ReadBits(value, 1), 0) << size << " bytes";
  }
}

TEST_F(FileTransiver, FileErrorsNameTheFile) {
  // The folders under the scratch folder do not exist, so the file can be neither opened nor
  // created.
  const auto missing = TempFile("no/such/folder/x.sf6").string();
  try {
    TFileTransiver reader(TTransiverMode::Reader, missing);
    FAIL() << "opened a missing file";
  } catch (const ETransiverError& error) {
    EXPECT_NE(error.Message().find(missing), std::string::npos);
  }
  EXPECT_THROW(TFileTransiver(TTransiverMode::Writer, missing), ETransiverError);
}

// ---- memory transmitter -------------------------------------------------------------------

TEST(MemTransmiter, HandsOnFullBlocksAndTheRestAtTheEnd) {
  struct Case {
    int Bits;
    std::vector<std::int32_t> Blocks;
  };
  // With 255 words per block a block holds 8160 bits; 8160 stays one block because a full block is
  // only handed on when another field needs room.
  const Case cases[] = {
      {0, {0}},          {100, {100}},
      {8159, {8159}},    {8160, {8160}},  // the 255th word is still the accumulator when the end comes
      {8161, {8160, 1}}, {3 * 8160 + 7, {8160, 8160, 8160, 7}},
  };
  for (const Case& c : cases) {
    TBlockSink sink;
    TBitModel model;
    {
      TMemTransmiter transmitter(1024, &TBlockSink::Receive, &sink);
      // Both sizes used here give one word less than bytes / 4: 1024 gives 255, and 8 gives 1.
      EXPECT_EQ(transmitter.GetMaxWords(), 255);
      std::mt19937 random(static_cast<unsigned>(c.Bits));
      for (int written = 0; written < c.Bits;) {
        // Widths run 0 to 32, zero-width fields included, capped by what remains so the total is
        // exactly c.Bits.
        const int width = std::min<int>(c.Bits - written, static_cast<int>(random() % 33));
        const std::uint32_t value =
            static_cast<std::uint32_t>(random()) & (width == 32 ? 0x7FFFFFFFu : (1u << width) - 1);
        transmitter.WriteBits(static_cast<std::int32_t>(value), static_cast<std::uint8_t>(width));
        model.Append(value, width);
        written += width;
      }
    }
    // The transmitter has left its scope, so the rest is handed on; even 0 bits gives one empty
    // block.
    EXPECT_EQ(sink.BlockBits, c.Blocks) << c.Bits << " bits";
    EXPECT_EQ(sink.Stream.Bits, model.Bits) << c.Bits << " bits";
  }
}

TEST(MemTransmiter, AFullBlockIsHandedOnOnlyWhenTheNextFieldNeedsRoom) {
  TBlockSink sink;
  TMemTransmiter transmitter(8, &TBlockSink::Receive, &sink);  // one word per block
  transmitter.WriteBits(0x7FFFFFFF, 32);
  // The single word is full but not handed on yet.
  EXPECT_TRUE(sink.BlockBits.empty());
  transmitter.WriteBits(1, 1);
  EXPECT_EQ(sink.BlockBits, (std::vector<std::int32_t>{32}));
  // Flush hands on the 1 bit in the unfinished word.
  transmitter.Flush();
  EXPECT_EQ(sink.BlockBits, (std::vector<std::int32_t>{32, 1}));
}

// ---- memory receiver ----------------------------------------------------------------------

TEST(MemReceiver, AReadIsAllOrNothing) {
  TMemReceiver receiver;
  const std::uint32_t words[4] = {0xFFFFFFFF, 0, 0xAAAAAAAA, 0xF0000000};
  EXPECT_EQ(receiver.PutBlock(words, 100), 100);
  std::uint32_t value = 0;
  // Unlike the file reader, a read longer than what is available returns 0 and takes nothing.
  for (std::uint8_t bits : {101, 255}) {
    EXPECT_EQ(receiver.ReadBits(value, bits), 0);
    EXPECT_EQ(receiver.GetAvailable(), 100);
  }
  std::uint32_t last = 0;
  EXPECT_EQ(receiver.ReadBits(value, 32), 32);
  EXPECT_EQ(receiver.ReadBits(value, 32), 32);
  EXPECT_EQ(receiver.ReadBits(value, 32), 32);
  // 4 bits remain after 96, so a 5-bit read is refused and a 4-bit read takes the top nibble of
  // 0xF0000000.
  EXPECT_EQ(receiver.ReadBits(last, 5), 0);
  EXPECT_EQ(receiver.ReadBits(last, 4), 4);
  EXPECT_EQ(last, 0xFu);
  EXPECT_EQ(receiver.GetAvailable(), 0);
}

TEST(MemReceiver, TellsTheDataHandlerWhatIsAvailable) {
  std::vector<std::int64_t> told;
  TMemReceiver receiver([&](std::int64_t available) { told.push_back(available); });
  const std::uint32_t words[2] = {0, 0};
  receiver.PutBlock(words, 40);
  std::uint32_t value = 0;
  receiver.ReadBits(value, 30);
  receiver.PutBlock(words, 64);
  // Each put reports what is available: 40, then 40 - 30 + 64 = 74.
  EXPECT_EQ(told, (std::vector<std::int64_t>{40, 74}));
  // A negative bit count is refused with an exception.
  EXPECT_THROW(receiver.PutBlock(words, -1), ETransiverError);
}

TEST(MemReceiver, RollBackReadsTheSameBitsAgainAndCommitFreesPassedBlocks) {
  TMemReceiver receiver;
  const std::uint32_t first[1] = {0x12345678};
  const std::uint32_t second[1] = {0x9ABCDEF0};
  receiver.PutBlock(first, 32);
  receiver.PutBlock(second, 32);
  std::uint32_t value = 0;
  receiver.ReadBits(value, 8);
  receiver.SavePosition();
  ASSERT_EQ(receiver.ReadBits(value, 32), 32);  // into the second block
  // Bits 8 to 39 span both blocks: the low 24 bits of 0x12345678 and then the top 8 of 0x9ABCDEF0.
  EXPECT_EQ(value, 0x3456789Au);

  receiver.RestorePosition(false);
  // Back at bit 8, leaving 64 - 8 = 56.
  EXPECT_EQ(receiver.GetAvailable(), 56);
  ASSERT_EQ(receiver.ReadBits(value, 32), 32);
  EXPECT_EQ(value, 0x3456789Au);

  // With true the current position, bit 40, becomes the saved one, and the first block, wholly
  // behind it, is released.
  receiver.RestorePosition(true);
  EXPECT_EQ(receiver.GetBlockCount(), 1u);  // the first block is gone
  ASSERT_EQ(receiver.ReadBits(value, 24), 24);
  EXPECT_EQ(value, 0xBCDEF0u);

  receiver.RestorePosition(false);  // back to the committed position, not behind it
  ASSERT_EQ(receiver.ReadBits(value, 8), 8);
  // Bits 40 to 47 again.
  EXPECT_EQ(value, 0xBCu);
}

TEST(MemReceiver, BlocksOfAnyBitCountJoinSeamlessly) {
  // Blocks that are not the last may end inside a word; their remaining bits are not stream.
  TBitModel model;
  std::mt19937 random(11);
  for (int i = 0; i < 600; ++i) model.Append(random() & 1u, 1);
  // Each split sums to 600 bits, with a zero-bit block and blocks that end inside a word among
  // them.
  const std::vector<std::vector<int>> splits = {
      {600}, {32, 32, 536}, {5, 37, 1, 64, 0, 493}, {31, 33, 31, 33, 472}, {1, 1, 1, 597}};
  for (const auto& split : splits) {
    TMemReceiver receiver;
    std::int64_t at = 0;
    for (const int bits : split) {
      // Garbage after each block's last bit must not leak into the stream.
      std::vector<std::uint32_t> words((static_cast<std::size_t>(bits) + 31) / 32, 0xFFFFFFFF);
      for (int i = 0; i < bits; ++i) {
        // Words start as all ones and only the model's zero bits are cleared, so the bits past a
        // block's end stay set.
        if (!model.Bits[static_cast<std::size_t>(at + i)])
          words[static_cast<std::size_t>(i / 32)] &= ~(1u << (31 - i % 32));
      }
      receiver.PutBlock(words.data(), bits);
      at += bits;
    }
    TBitModel read;
    for (std::int64_t left = model.Size(); left > 0;) {
      // Widths 1 to 32, capped by what is left; the generator continues from the model, so each
      // split is read with other widths.
      const int width = static_cast<int>(std::min<std::int64_t>(left, 1 + random() % 32));
      std::uint32_t value = 0;
      ASSERT_EQ(receiver.ReadBits(value, static_cast<std::uint8_t>(width)), width);
      read.Append(value, width);
      left -= width;
      // Each read lowers the available count by exactly its width.
      ASSERT_EQ(receiver.GetAvailable(), left);
    }
    EXPECT_EQ(read.Bits, model.Bits) << "split starting " << split[0] << "," << split[1];
  }
}
