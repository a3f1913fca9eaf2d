/*
 * Checks the sound base list TSBFList against byte images built by hand in this file: a fixed
 * head, a 32-bit record count, then each record as a 16-bit length followed by its fields. The
 * byte-level tests feed these images through LoadFromStream and compare SaveToStream output with
 * them. The fixture tests use SaveSoundBase and LoadFromFile on real files in a scratch folder.
 * Cases cover field decoding, exact writer output, head and length errors and what each leaves
 * behind, counts that read as zero or negative, the unsigned byte order that Find and IndexOf rely
 * on, and XML loading.
 */
#include "app/course/sound_base_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "little_endian.h"
#include "scratch_folder.h"

namespace {

// The file format, written independently of the code under test.
using testutil::Le16;
using testutil::Le32;
// Strings are written as a 16-bit little-endian byte count followed by the raw bytes, with no
// terminator, so Str("z") is three bytes.
std::string Str(const std::string& text) { return Le16(text.size()) + text; }
// The head is 25 bytes: four fixed bytes, then the 21-character title with no length prefix.
const std::string kHead = std::string("\xC2\xD1\x03\x00", 4) + "MORVANETH SOUNDS BASE";

// One record's data in file order: Name, Extra, StartMs, EndMs, Transcription, Translation, Code.
std::string SoundData(const std::string& name, const std::string& extra = "w.sf6", std::int32_t start = 0,
                      std::int32_t end = 0, const std::string& transcription = "", const std::string& translation = "",
                      const std::string& code = "z") {
  // The times are signed in TSoundRec but written through an unsigned cast, so -5 goes out as its
  // two's complement pattern and must read back as -5.
  return Str(name) + Str(extra) + Le32(static_cast<std::uint32_t>(start)) + Le32(static_cast<std::uint32_t>(end)) +
         Str(transcription) + Str(translation) + Str(code);
}
// Each record is wrapped in its own 16-bit length, so a single record can hold at most 65535 bytes
// of data.
std::string Item(const std::string& data) { return Le16(data.size()) + data; }

// Names are written in the order given, because the loader does not sort them, and each record
// takes the SoundData defaults for every field but its name.
std::string Base(const std::vector<std::string>& names) {
  std::string file = kHead + Le32(static_cast<std::uint32_t>(names.size()));
  for (const auto& name : names) file += Item(SoundData(name));
  return file;
}

// Loads from memory so each test controls every byte, and any exception from LoadFromStream
// reaches the test unchanged.
void Load(TSBFList& list, const std::string& bytes) {
  std::istringstream stream(bytes);
  list.LoadFromStream(stream);
}

std::unique_ptr<TSBFList> LoadBase(const std::vector<std::string>& names) {
  auto list = std::make_unique<TSBFList>();
  Load(*list, Base(names));
  return list;
}

}  // namespace

// The EndMs of -5 checks the signed read, and the last two checks show that an index past either
// end throws Exception.
TEST(SoundBase, ReadsTheRecordLayoutInFileOrder) {
  TSBFList list;
  Load(list,
       kHead + Le32(1) + Item(SoundData("mama", "words.sf6", 1200, -5, "[\xEC\xE0\xEC\xE0]", "mother", "zm a m a")));
  ASSERT_EQ(list.Count(), 1);
  TSoundRec rec;
  list.GetRecord(0, rec);
  EXPECT_EQ(rec.Name, "mama");
  EXPECT_EQ(rec.Extra, "words.sf6");
  EXPECT_EQ(rec.StartMs, 1200);
  EXPECT_EQ(rec.EndMs, -5);
  EXPECT_EQ(rec.Transcription, "[\xEC\xE0\xEC\xE0]");
  EXPECT_EQ(rec.Translation, "mother");
  EXPECT_EQ(rec.Code, "zm a m a");
  EXPECT_EQ(list.GetName(0), "mama");
  EXPECT_THROW(list.GetRecord(1, rec), Exception);
  EXPECT_THROW(list.GetName(-1), Exception);
}

// The default TSoundRec shows that the writer emits a zero-length string for every blank field and
// zero for both times, unlike the SoundData defaults, so the expected bytes spell out every field.
TEST(SoundBase, WriterProducesTheExactFileAndReadsItBack) {
  TSoundRec rec;
  rec.Name = "\xE4\xEE\xEC";  // Windows-1251 bytes kept as they are
  rec.Extra = "dom.wav";
  rec.StartMs = 10;
  rec.EndMs = 650;
  rec.Transcription = "[dom]";
  rec.Translation = "house";
  rec.Code = "sd o m";
  TSoundRec empty;
  TSBFList list;
  list.Add(MakeSoundItem(rec));
  list.Add(MakeSoundItem(empty));
  std::ostringstream out;
  list.SaveToStream(out);
  EXPECT_EQ(out.str(), kHead + Le32(2) + Item(SoundData(rec.Name, "dom.wav", 10, 650, "[dom]", "house", "sd o m")) +
                           Item(SoundData("", "", 0, 0, "", "", "")));

  TSBFList loaded;
  Load(loaded, out.str());
  ASSERT_EQ(loaded.Count(), 2);
  TSoundRec back;
  loaded.GetRecord(0, back);
  EXPECT_EQ(back.Name, rec.Name);
  EXPECT_EQ(back.Extra, rec.Extra);
  EXPECT_EQ(back.StartMs, rec.StartMs);
  EXPECT_EQ(back.EndMs, rec.EndMs);
  EXPECT_EQ(back.Transcription, rec.Transcription);
  EXPECT_EQ(back.Translation, rec.Translation);
  EXPECT_EQ(back.Code, rec.Code);
  loaded.GetRecord(1, back);
  EXPECT_EQ(back.Name, "");
  EXPECT_EQ(back.Code, "");
}

TEST(SoundBase, RecordTooLongForItsLengthIsRefused) {
  TSoundRec rec;
  // One field longer than 65535 bytes is refused on its own, before the other fields are counted.
  rec.Name = std::string(65536, 'a');
  EXPECT_THROW(MakeSoundItem(rec), ENoDataLength);
  rec.Name = std::string(30000, 'a');
  rec.Translation = std::string(30000, 'b');
  rec.Code = std::string(5518, 'c');  // 65536 bytes with the five lengths and the two integers
  EXPECT_THROW(MakeSoundItem(rec), ENoDataLength);
  rec.Code.pop_back();
  // One byte shorter gives 65535, the largest size a 16-bit item length can hold, so the limit is
  // inclusive.
  EXPECT_EQ(MakeSoundItem(rec)->Size(), 65535);
}

// Every bad head must throw EReadHeadError with this message and leave the records already in the
// list untouched; the "kept" record shows that a failed load does not clear the list first.
TEST(SoundBase, WrongOrCutHeadIsAHeadError) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {"wrong number", std::string("\xC3\xD1\x03\x00", 4) + "MORVANETH SOUNDS BASE"},
      {"one letter differs", std::string("\xC2\xD1\x03\x00", 4) + "MORVANETH SOUNDS BASF"},
      {"lower case", std::string("\xC2\xD1\x03\x00", 4) + "morvaneth sounds base"},
      {"length byte before the text", std::string("\xC2\xD1\x03\x00\x15", 5) + "MORVANETH SOUNDS BAS"},
      {"no head", Le32(1) + Item(SoundData("a"))},
  };
  // Every proper prefix of the 25-byte head, from empty to 24 bytes, must count as a head error
  // rather than a length error.
  for (std::size_t length = 0; length < kHead.size(); ++length) {
    cases.emplace_back("head cut at " + std::to_string(length), kHead.substr(0, length));
  }
  for (const auto& [what, head] : cases) {
    TSBFList list;
    Load(list, Base({"kept"}));
    try {
      Load(list, head + Le32(1) + Item(SoundData("a")));
      ADD_FAILURE() << what << ": no exception";
    } catch (const EReadHeadError& e) {
      EXPECT_EQ(e.Message(), "Head control error!") << what;
    }
    ASSERT_EQ(list.Count(), 1) << what;
    EXPECT_EQ(list.GetName(0), "kept") << what;
  }
}

// Each cut from the end of the head to one byte short of the full file, including cuts inside the
// count, throws ENoDataLength and leaves a fresh list empty, so no partly read records survive.
TEST(SoundBase, FileCutAfterTheHeadIsALengthErrorAndLoadsNothing) {
  const std::string full = Base({"a", "bb", "ccc"});
  for (std::size_t length = kHead.size(); length < full.size(); ++length) {
    TSBFList list;
    try {
      Load(list, full.substr(0, length));
      ADD_FAILURE() << "length " << length << ": no exception";
    } catch (const ENoDataLength& e) {
      EXPECT_EQ(e.Message(), "Length data error!");
    }
    EXPECT_EQ(list.Count(), 0) << "length " << length;
  }
  // The uncut file loads all three records, which shows the failures above come from the cuts and
  // not from the images.
  EXPECT_EQ(LoadBase({"a", "bb", "ccc"})->Count(), 3);
}

TEST(SoundBase, EmptyAndNegativeCounts) {
  // Read as signed 32-bit numbers these are 0, -1 and the most negative value; each gives an empty
  // list, and the record that follows is ignored.
  for (std::uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
    TSBFList list;
    Load(list, kHead + Le32(count) + Item(SoundData("a")));
    EXPECT_EQ(list.Count(), 0) << count;
    EXPECT_EQ(list.IndexOf("a"), -1);
    int index = -7;
    EXPECT_FALSE(list.Find("a", index));
    // On an empty list Find reports insertion point 0 and overwrites the caller's value.
    EXPECT_EQ(index, 0);
  }
}

// Records are kept as raw items on load and decoded only by GetRecord. The empty item fails on its
// first length, the second stops after StartMs because EndMs is missing, and bytes after the Code
// field are ignored.
TEST(SoundBase, ShortRecordFailsOnDecodingNotOnLoading) {
  TSBFList list;
  Load(list, kHead + Le32(3) + Item("") + Item(Str("half") + Str("h.sf6") + Le32(5)) +
                 Item(SoundData("long", "l.sf6", 1, 2, "t", "tl", "zc") + "trailing bytes"));
  ASSERT_EQ(list.Count(), 3);
  TSoundRec rec;
  EXPECT_THROW(list.GetRecord(0, rec), ENoDataLength);
  // What was read before the failing field is already in the record.
  EXPECT_THROW(list.GetRecord(1, rec), ENoDataLength);
  EXPECT_EQ(rec.Name, "half");
  EXPECT_EQ(rec.Extra, "h.sf6");
  EXPECT_EQ(rec.StartMs, 5);
  list.GetRecord(2, rec);
  EXPECT_EQ(rec.Name, "long");
  EXPECT_EQ(rec.Code, "zc");
}

// A null item decodes to a default record that replaces every field the caller had set, and
// SaveToStream both skips it and removes it from the list.
TEST(SoundBase, NullItemReadsAsAnEmptyRecordAndIsDroppedOnSave) {
  TSBFList list;
  list.Add(nullptr);
  TSoundRec rec;
  rec.Name = "old";
  rec.StartMs = 9;
  list.GetRecord(0, rec);
  EXPECT_EQ(rec.Name, "");
  EXPECT_EQ(rec.StartMs, 0);
  std::ostringstream out;
  list.SaveToStream(out);
  EXPECT_EQ(out.str(), kHead + Le32(0));
  EXPECT_EQ(list.Count(), 0);
}

// For a missing name, Find returns where it would be inserted: "bb" sorts between "b" and "c",
// giving 2, while "", "A" and "B" sort before every lower-case name, giving 0; IndexOf gives -1 in
// those cases.
TEST(SoundBase, FindReportsThePositionOfANameOrWhereItWouldGo) {
  const auto list = LoadBase({"a", "b", "c"});
  struct Case {
    std::string name;
    bool found;
    int index;
  };
  const Case cases[] = {
      {"bb", false, 2}, {"c", true, 2},  {"a", true, 0},  {"b", true, 1},   {"", false, 0},
      {"A", false, 0},  {"d", false, 3}, {"B", false, 0}, {"ab", false, 1},
  };
  for (const auto& c : cases) {
    int index = -1;
    EXPECT_EQ(list->Find(c.name, index), c.found) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
    EXPECT_EQ(list->IndexOf(c.name), c.found ? c.index : -1) << c.name;
  }
}

TEST(SoundBase, OrderIsByUnsignedBytes) {
  // Upper-case Latin, lower-case Latin, then Windows-1251: yo (B8) before the capital A (C0)
  // before the small a (E0).
  const std::vector<std::string> sorted = {
      "", "Z", "a", "ab", "\xB8\xEB\xEA\xE0", "\xC0\xE8\xF1\xF2", "\xE0\xE8\xF1\xF2", "\xFF"};
  // Each neighbouring pair is compared both ways and each name against itself, so the order is
  // strict and equality exact.
  for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
    EXPECT_LT(CompareSoundNames(sorted[i], sorted[i + 1]), 0) << i;
    EXPECT_GT(CompareSoundNames(sorted[i + 1], sorted[i]), 0) << i;
    EXPECT_EQ(CompareSoundNames(sorted[i], sorted[i]), 0) << i;
  }
  // The same order must hold inside the list, so IndexOf finds each name at its place in the
  // sorted vector.
  const auto list = LoadBase(sorted);
  for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(list->IndexOf(sorted[i]), static_cast<int>(i)) << i;
  EXPECT_EQ(list->IndexOf("\xE0\xC8\xD1\xD2"), -1);  // differs only in letter case
  EXPECT_EQ(list->IndexOf("z"), -1);
}

TEST(SoundBase, DuplicateAndUnsortedNamesLoadAsTheyStand) {
  const auto duplicates = LoadBase({"a", "b", "b", "b", "c"});
  EXPECT_EQ(duplicates->Count(), 5);
  // The three equal names sit at 1 to 3 and IndexOf returns the middle one, so which duplicate a
  // lookup lands on depends on the search and not on file order.
  const int index = duplicates->IndexOf("b");
  EXPECT_EQ(index, 2);  // the one the search hits first
  EXPECT_EQ(duplicates->IndexOf("c"), 4);

  // The loader does not check the order; a search over unsorted names may miss one.
  const auto unsorted = LoadBase({"c", "b", "a"});
  EXPECT_EQ(unsorted->Count(), 3);
  // The middle name is found, but "a" is smaller than "b", so the search turns toward index 0,
  // meets "c" there and gives up.
  EXPECT_EQ(unsorted->IndexOf("b"), 1);
  EXPECT_EQ(unsorted->IndexOf("a"), -1);
}

TEST(SoundBase, LoadingTwiceDoublesTheRecords) {
  TSBFList list;
  // LoadFromStream appends to what the list already holds, so a caller who wants a fresh list
  // needs a new TSBFList.
  Load(list, Base({"a", "b"}));
  Load(list, Base({"a", "b"}));
  EXPECT_EQ(list.Count(), 4);
}

// Gives each test its own scratch folder, and Path names a file inside it.
class SoundBaseFile : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.File(name); }
  testutil::ScratchFolder folder_;
};

TEST_F(SoundBaseFile, SaveSoundBaseSortsByNameAndRefusesDuplicates) {
  std::vector<TSoundRec> records;
  for (const char* name : {"\xE4\xEE\xEC", "zebra", "Zebra", "apple", "\xC0\xE8\xF1\xF2"}) {
    TSoundRec rec;
    rec.Name = name;
    rec.Extra = std::string(name) + ".sf6";
    rec.EndMs = 100;
    records.push_back(rec);
  }
  // SaveSoundBase writes the records sorted by unsigned bytes, so "Zebra" with its upper-case Z
  // comes before "apple", and both Windows-1251 names come after the Latin ones.
  SaveSoundBase(Path("ru.sbf"), records);
  TSBFList list;
  list.LoadFromFile(Path("ru.sbf"));
  ASSERT_EQ(list.Count(), 5);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Zebra", "apple", "zebra", "\xC0\xE8\xF1\xF2", "\xE4\xEE\xEC"}));
  // Looking each record up by name checks that every Extra stayed with its own name after the
  // sort.
  for (const auto& rec : records) {
    TSoundRec found;
    list.GetRecord(list.IndexOf(rec.Name), found);
    EXPECT_EQ(found.Extra, rec.Extra);
  }

  records.push_back(records.front());
  // A repeated name throws Exception before any file is created.
  EXPECT_THROW(SaveSoundBase(Path("twice.sbf"), records), Exception);
  EXPECT_FALSE(std::filesystem::exists(Path("twice.sbf")));
  records.pop_back();
  // A 70000-byte name cannot fit in an item, and the failed save leaves the previously saved file
  // as it was.
  records.front().Name = std::string(70000, 'n');
  EXPECT_THROW(SaveSoundBase(Path("ru.sbf"), records), ENoDataLength);
  TSBFList unchanged;
  unchanged.LoadFromFile(Path("ru.sbf"));  // the old file was not touched
  EXPECT_EQ(unchanged.Count(), 5);
}

TEST_F(SoundBaseFile, XmlBaseLoadsAsADocumentOrFails) {
  std::ofstream(Path("en.XML")) << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                                   "<base><snd><name>mama</name><tl>mother</tl><tc>[mama]</tc><c>zm a</c></snd></base>";
  std::ofstream(Path("bad.xml")) << "<base><snd></base>";
  std::ofstream(Path("ru.sbf"), std::ios::binary) << Base({"a"});
  // Cut after 30 bytes: 25 of head and 4 of count, then one byte of the first item's length.
  std::ofstream(Path("cut.sbf"), std::ios::binary) << Base({"a"}).substr(0, 30);

  TSBFList list;
  list.LoadFromFile(Path("ru.sbf"));
  // Loading the XML file into a list that held a binary base sets IsXML and exposes the parsed
  // document.
  list.LoadFromFile(Path("en.XML"));
  EXPECT_TRUE(list.IsXML());
  EXPECT_EQ(list.Count(), 1);
  ASSERT_NE(list.Document(), nullptr);
  EXPECT_EQ(list.Document()->DocumentElement().SelectSingleNode("snd[name='mama']/tl").Text(), u"mother");

  TSBFList failed;
  // Unbalanced XML throws EDataControl and leaves neither the XML flag nor a document behind.
  EXPECT_THROW(failed.LoadFromFile(Path("bad.xml")), EDataControl);
  EXPECT_FALSE(failed.IsXML());
  EXPECT_EQ(failed.Document(), nullptr);

  // A failed binary load leaves IsXML as it was.
  EXPECT_THROW(list.LoadFromFile(Path("cut.sbf")), ENoDataLength);
  EXPECT_TRUE(list.IsXML());
  EXPECT_EQ(list.Count(), 1);
}
