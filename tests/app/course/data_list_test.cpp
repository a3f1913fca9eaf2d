/*
 * Tests for data items, data lists and the record reader and writer. A list file is a
 * little-endian 32-bit count followed by that many records, each a 16-bit length and its bytes.
 * The expected bytes are built with the helpers below rather than with the code under test, so a
 * shared mistake cannot hide. The tests cover round trips, how the count is read, truncated and
 * oversized input, the allocation a bogus count causes, the XML extension and files that are no
 * regular file. LargestAllocation measures allocations only in AddressSanitizer builds, and the
 * test that uses it skips that check elsewhere.
 */
#include "app/course/data_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "little_endian.h"
#include "scratch_folder.h"

#if defined(__SANITIZE_ADDRESS__)
// Declared by hand because only sanitizer builds link it; the code below treats a nonzero result
// as hooks installed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// The largest single allocation made while watching, seen through the sanitizer's
// allocation hook (only in sanitizer builds).
class LargestAllocation {
 public:
  static bool Available() {
#if defined(__SANITIZE_ADDRESS__)
    // A function-local static, so the hooks are installed at most once per process and every later
    // call reuses that result.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
    return installed;
#else
    return false;
#endif
  }
  // The state is static, so only one watcher should live at a time; creating one resets the
  // maximum seen so far.
  LargestAllocation() {
    largest_ = 0;
    watching_ = true;
  }
  // The hooks stay installed after this, but OnMalloc returns at once while nothing is watching.
  ~LargestAllocation() { watching_ = false; }
  std::size_t Bytes() const { return largest_; }

 private:
  static void OnMalloc(const volatile void*, std::size_t size) {
    if (!watching_) return;
    // A failed compare_exchange_weak reloads seen, so the loop ends once the stored value is at
    // least size. Example: largest is 100 and size is 300, so 300 is stored; if another thread
    // stored 500 first, seen becomes 500 and the loop stops.
    std::size_t seen = largest_;
    while (size > seen && !largest_.compare_exchange_weak(seen, size)) {}
  }
  // A no-op, present only because the installer takes both hooks.
  static void OnFree(const volatile void*) {}
  static inline std::atomic<bool> watching_{false};
  static inline std::atomic<std::size_t> largest_{0};
};

// Little-endian pieces of a data-list file, written independently of the code under test.
using testutil::Le16;
using testutil::Le32;
// Example: "abc" gives 03 00 61 62 63, the 16-bit length in little-endian order followed by the
// bytes.
std::string Record(const std::string& bytes) { return Le16(static_cast<unsigned>(bytes.size())) + bytes; }

// An empty item has a null Data pointer, so a size of zero returns an empty string without
// touching it.
std::string Bytes(const TDataItem* item) {
  return item->Size() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(item->Data()), item->Size());
}

// A new item starts at size 0, and SetDataItemSize only grows an item, so its size here equals the
// length of bytes (at most 65535).
std::unique_ptr<TDataItem> ItemOf(const std::string& bytes) {
  std::unique_ptr<TDataItem> item;
  NewDataItem(item);
  SetDataItemSize(item.get(), static_cast<std::uint16_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), item->Data());
  return item;
}

void Load(Datalist::TDataList& list, const std::string& bytes) {
  std::istringstream stream(bytes);
  list.LoadFromStream(stream);
}

class TempFolder : public ::testing::Test {
 protected:
  // Path("") names the folder itself; the file test counts that folder's entries through it.
  std::string Path(const std::string& name) const { return folder_.File(name); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  testutil::ScratchFolder folder_;
};

}  // namespace

// An item grows but never shrinks, clearing brings it back to size 0 with null data, calls on a
// null item do nothing, and a second dispose of a null pointer is harmless.
TEST(DataItem, GrowsButNeverShrinksAndToleratesNull) {
  std::unique_ptr<TDataItem> item;
  NewDataItem(item);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Size(), 0);
  EXPECT_EQ(item->Data(), nullptr);
  SetDataItemSize(item.get(), 10);
  EXPECT_EQ(item->Size(), 10);
  SetDataItemSize(item.get(), 4);
  EXPECT_EQ(item->Size(), 10);
  SetDataItemSize(item.get(), 65535);
  EXPECT_EQ(item->Size(), 65535);
  ClearDataItem(item.get());
  EXPECT_EQ(item->Size(), 0);
  EXPECT_EQ(item->Data(), nullptr);
  SetDataItemSize(nullptr, 5);
  ClearDataItem(nullptr);
  DisposeDataItem(item);
  EXPECT_EQ(item, nullptr);
  DisposeDataItem(item);
}

// The expected bytes are 03 00 00 00, then 03 00 "abc", then 00 00, then 02 00 00 FF. The count
// field and the list both hold 3, without the null item.
TEST(DataList, SavesThePlainFormatAndReadsItBack) {
  Datalist::TDataList list;
  list.Add(ItemOf("abc"));
  list.Add(nullptr);  // dropped on save
  list.Add(ItemOf(""));
  list.Add(ItemOf(std::string("\0\xFF", 2)));
  std::ostringstream out;
  list.SaveToStream(out);
  const std::string expected = Le32(3) + Record("abc") + Record("") + Record(std::string("\0\xFF", 2));
  EXPECT_EQ(out.str(), expected);
  EXPECT_EQ(list.Count(), 3);

  Datalist::TDataList loaded;
  Load(loaded, out.str());
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(Bytes(loaded.GetItem(0)), "abc");
  EXPECT_EQ(loaded.GetItem(1)->Size(), 0);
  EXPECT_EQ(loaded.GetItem(1)->Data(), nullptr);
  EXPECT_EQ(Bytes(loaded.GetItem(2)), std::string("\0\xFF", 2));
}

TEST(DataList, LongestRecordRoundTrips) {
  Datalist::TDataList list;
  list.Add(ItemOf(std::string(65535, 'x')));
  std::stringstream stream;
  list.SaveToStream(stream);
  // 4 count bytes plus 2 length bytes plus 65535 data bytes; a stringstream reads from its start
  // whatever it wrote.
  EXPECT_EQ(stream.str().size(), 4u + 2u + 65535u);
  Datalist::TDataList loaded;
  loaded.LoadFromStream(stream);
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.GetItem(0)->Size(), 65535);
}

// The count is read as signed: 0xFFFFFFFF is -1 and 0x80000000 the most negative value, and any
// count of zero or less loads nothing. Only as many records as the count names are read.
TEST(DataList, CountDecidesHowManyRecordsAreRead) {
  struct Case {
    const char* what;
    std::string bytes;
    int records;
  };
  const Case cases[] = {
      {"count 0", Le32(0), 0},
      {"count 0 with bytes after it", Le32(0) + Record("zz"), 0},
      {"negative count", Le32(0xFFFFFFFFu) + Record("zz"), 0},
      {"most negative count", Le32(0x80000000u), 0},
      {"bytes after the last record are ignored", Le32(1) + Record("a") + "garbage", 1},
      {"fewer records than the file holds", Le32(1) + Record("a") + Record("b"), 1},
  };
  for (const auto& c : cases) {
    Datalist::TDataList list;
    Load(list, c.bytes);
    EXPECT_EQ(list.Count(), c.records) << c.what;
  }
}

TEST(DataList, TruncatedFileFailsAtEveryBoundaryAndLoadsNothing) {
  // 4 + 7 + 2 + 7 = 20 bytes, so every cut from 0 to 19 bytes fails, each leaving the list with
  // only its earlier item: a load adds all its records or none.
  const std::string full = Le32(3) + Record("first") + Record("") + Record("third");
  for (std::size_t length = 0; length < full.size(); ++length) {
    Datalist::TDataList list;
    list.Add(ItemOf("kept"));
    EXPECT_THROW(Load(list, full.substr(0, length)), ENoDataLength) << "length " << length;
    ASSERT_EQ(list.Count(), 1) << "length " << length;
    EXPECT_EQ(Bytes(list.GetItem(0)), "kept");
  }
  Datalist::TDataList list;
  Load(list, full);
  EXPECT_EQ(list.Count(), 3);
}

TEST(DataList, HugeCountWithFewRecordsFailsWithoutReservingForTheCount) {
  Datalist::TDataList list;
  {
    const bool watched = LargestAllocation::Available();
    LargestAllocation largest;
    EXPECT_THROW(Load(list, Le32(0x7FFFFFFF) + Record("a") + Record("b")), ENoDataLength);
    if (watched) {
      // Two short records cannot fill 2^31 - 1 slots, so anything near 1 MiB would mean space was
      // set aside for the claimed count.
      EXPECT_LT(largest.Bytes(), 1u << 20);
    }
  }
  EXPECT_EQ(list.Count(), 0);
  // A length that claims more bytes than the file holds.
  EXPECT_THROW(Load(list, Le32(1) + Le16(65535) + "short"), ENoDataLength);
  EXPECT_EQ(list.Count(), 0);
}

// Empty records take two bytes of the file each but an item of their own in memory: a count the
// rest of the file cannot hold is refused before any record is read, so a sparse file of zeros
// behind a huge count costs neither the time nor the memory of millions of items.
TEST(DataList, ACountTheRestOfTheFileCannotHoldIsRefusedBeforeAnyRecordIsRead) {
  Datalist::TDataList list;
  list.HasHead = false;
  // 8 MiB of zeros holds 4 Mi empty records of 2 bytes each, far fewer than the claimed count.
  std::istringstream stream(Le32(0x7FFFFFFF) + std::string(8u << 20, '\0'), std::ios::binary);
  EXPECT_THROW(list.LoadFromStream(stream), ENoDataLength);
  // A read position of 4 shows that only the count was consumed.
  EXPECT_EQ(stream.tellg(), std::streampos(4)) << "records were read";
  EXPECT_EQ(list.Count(), 0);
  // Exactly as many empty records as the rest holds.
  std::istringstream exact(Le32(3) + std::string(6, '\0'), std::ios::binary);
  list.LoadFromStream(exact);
  EXPECT_EQ(list.Count(), 3);
}

TEST(DataList, LoadAppendsAfterTheRecordsAlreadyThere) {
  // After two loads the list holds a, b, a, b in that order.
  const std::string file = Le32(2) + Record("a") + Record("b");
  Datalist::TDataList list;
  Load(list, file);
  Load(list, file);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(Bytes(list.GetItem(2)), "a");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(DataList, IndexOutsideTheListRaises) {
  Datalist::TDataList list;
  list.Add(ItemOf("a"));
  EXPECT_NO_THROW(list.GetItem(0));
  // With one item, 1 and -1 both lie outside the valid indexes.
  EXPECT_THROW(list.GetItem(1), Exception);
  EXPECT_THROW(list.GetItem(-1), Exception);
}

TEST(DataExtracter, ReadsFieldsInOrderAndRefusesToRunPastTheRecord) {
  // 15 bytes: 03 00 "abc", then FE FF FF FF read as the signed -2, then 00 00 for an empty string,
  // then 07 00 00 00.
  const auto item = ItemOf(Le16(3) + "abc" + Le32(0xFFFFFFFEu) + Le16(0) + Le32(7));
  TDataExtracter extracter(item.get());
  EXPECT_EQ(extracter.ReadString(), "abc");
  EXPECT_EQ(extracter.ReadInteger(), -2);
  EXPECT_EQ(extracter.ReadString(), "");
  // 2 + 3 + 4 + 2 = 11 bytes read, leaving 4.
  EXPECT_EQ(extracter.Position(), 11);
  char byte = 0;
  EXPECT_THROW(extracter.ReadBuf(&byte, 5), ENoDataLength);
  // A refused read leaves the position where it was, so the integer after it still reads 7.
  EXPECT_EQ(extracter.Position(), 11);
  EXPECT_EQ(extracter.ReadInteger(), 7);
  EXPECT_THROW(extracter.ReadBuf(&byte, 1), ENoDataLength);
  // At the end of the item a read of zero bytes still succeeds.
  extracter.ReadBuf(&byte, 0);

  // The length claims 10 bytes but only 3 follow.
  const auto claims_too_much = ItemOf(Le16(10) + "abc");
  TDataExtracter short_string(claims_too_much.get());
  EXPECT_THROW(short_string.ReadString(), ENoDataLength);
}

TEST(DataExtracter, ReadNearTheLargestPositionDoesNotWrapAround) {
  const auto item = ItemOf(std::string(65535, 'x'));
  TDataExtracter extracter(item.get());
  std::string buffer(65534, '\0');
  extracter.ReadBuf(buffer.data(), 65534);
  // 65534 + 3 is 1 in 16 bits, which would pass a 16-bit check.
  char tail[3] = {};
  EXPECT_THROW(extracter.ReadBuf(tail, 3), ENoDataLength);
  // From position 65534 only 1 byte is left, so a read of 65535 bytes must fail as well.
  EXPECT_THROW(extracter.ReadBuf(tail, 65535), ENoDataLength);
  extracter.ReadBuf(tail, 1);
  EXPECT_EQ(extracter.Position(), 65535);
  EXPECT_EQ(tail[0], 'x');
}

TEST(DataExtracter, NullItemYieldsNothing) {
  TDataExtracter extracter(nullptr);
  // Every read from a null item gives the empty result and leaves the destination buffer
  // untouched.
  EXPECT_EQ(extracter.ReadString(), "");
  EXPECT_EQ(extracter.ReadInteger(), 0);
  char buffer[4] = {'k', 'k', 'k', 'k'};
  extracter.ReadBuf(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "kkkk");
}

TEST(DataBuilder, WritesWhatTheExtracterReadsAndRefusesOversizedRecords) {
  TDataBuilder builder;
  builder.WriteString("\xC0\xE1");
  builder.WriteInteger(-123456);
  builder.WriteString("");
  // The integer is written as the 4-byte two's complement of -123456, and a string is its 16-bit
  // length followed by its bytes.
  EXPECT_EQ(Bytes(builder.MakeItem().get()),
            Le16(2) + "\xC0\xE1" + Le32(static_cast<std::uint32_t>(-123456)) + Le16(0));

  TDataBuilder exact;
  exact.WriteString(std::string(65533, 'a'));  // 2 + 65533 = 65535 bytes
  EXPECT_EQ(exact.MakeItem()->Size(), 65535);

  TDataBuilder full;
  // 2 + 65534 would be 65536 bytes, one more than a record can hold.
  EXPECT_THROW(full.WriteString(std::string(65534, 'a')), ENoDataLength);
  EXPECT_EQ(full.MakeItem()->Size(), 0);  // a refused string leaves nothing behind
  // 2 + 65531 = 65533 bytes; an integer would make 65537 and a one-byte string 65536, so both are
  // refused and the size stays 65533.
  full.WriteString(std::string(65531, 'a'));
  EXPECT_THROW(full.WriteInteger(1), ENoDataLength);
  EXPECT_THROW(full.WriteString(std::string(1, 'a')), ENoDataLength);
  EXPECT_EQ(full.MakeItem()->Size(), 65533);
}

using DataListFile = TempFolder;

TEST_F(DataListFile, SavesAndLoadsAFile) {
  Datalist::TDataList list;
  list.Add(ItemOf("one"));
  list.SaveToFile(Path("list.dat"));
  list.Add(ItemOf("two"));
  list.SaveToFile(Path("list.dat"));  // replaces the file
  // Only one entry in the folder means no temporary or leftover file remains beside the list file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("")), std::filesystem::directory_iterator()), 1)
      << "nothing left beside the file";
  Datalist::TDataList loaded;
  loaded.LoadFromFile(Path("list.dat"));
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(Bytes(loaded.GetItem(1)), "two");
  EXPECT_FALSE(loaded.IsXML());
  EXPECT_EQ(loaded.Document(), nullptr);
}

TEST_F(DataListFile, MissingFileAndUnwritableFolderNameTheFile) {
  Datalist::TDataList list;
  try {
    list.LoadFromFile(Path("absent.dat"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The error message names the file that was missing, as the save error below names the file
    // whose folder is missing.
    EXPECT_NE(e.Message().find("absent.dat"), std::string::npos) << e.Message();
  }
  try {
    list.SaveToFile(Path("no/such/folder.dat"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("folder.dat"), std::string::npos) << e.Message();
  }
}

TEST_F(DataListFile, XmlExtensionLoadsADocumentAndLeavesTheRecords) {
  // The mixed-case name shows the extension is matched regardless of case.
  Write("base.XmL", "<?xml version=\"1.0\"?><sounds><snd><name>a</name></snd></sounds>");
  // The unclosed snd element is detected at the closing tag on the third line, which the error
  // reports.
  Write("broken.xml", "<sounds>\n<snd>\n</sounds>");
  Write("plain.dat", Le32(1) + Record("r"));
  std::filesystem::create_directory(Path("folder.xml"));
  Write("folder.xml/plain", Le32(1) + Record("q"));

  Datalist::TDataList list;
  list.Add(ItemOf("kept"));
  list.LoadFromFile(Path("base.XmL"));
  EXPECT_TRUE(list.IsXML());
  ASSERT_NE(list.Document(), nullptr);
  EXPECT_TRUE(list.Document()->SelectSingleNode("/sounds/snd[name='a']"));
  // An XML load leaves the records alone, so the earlier "kept" item is still the only one.
  EXPECT_EQ(list.Count(), 1);
  const auto document = list.Document();

  // A failed document load is an error, and the list keeps the document it had.
  try {
    list.LoadFromFile(Path("broken.xml"));
    FAIL() << "no exception";
  } catch (const EDataControl& e) {
    EXPECT_NE(e.Message().find("broken.xml"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("line 3"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(list.LoadFromFile(Path("absent.xml")), EDataControl);
  EXPECT_TRUE(list.IsXML());
  EXPECT_EQ(list.Document(), document);

  // A binary load clears IsXML but keeps the document; the dot of a folder name is no extension.
  list.LoadFromFile(Path("plain.dat"));
  list.LoadFromFile(Path("folder.xml/plain"));
  EXPECT_FALSE(list.IsXML());
  EXPECT_EQ(list.Document(), document);
  // The binary loads append to the list: kept, r, then q.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(Bytes(list.GetItem(2)), "q");
}

// A file larger than any list (a sparse file claiming gigabytes) is refused unread.
TEST_F(DataListFile, AFileLargerThanAnyListIsRefusedUnread) {
  Write("big.sbf", Le32(1) + Record("a"));
  // resize_file fills the new bytes with zeros, and bytes after the last record are ignored, so
  // only the size decides the outcome.
  std::filesystem::resize_file(Path("big.sbf"), (64u << 20) + 1);
  Datalist::TDataList list;
  list.HasHead = false;
  try {
    list.LoadFromFile(Path("big.sbf"));
    ADD_FAILURE() << "no exception";
  } catch (const EDataControl& e) {
    EXPECT_NE(e.Message().find("big.sbf\". It is larger than 64 MB."), std::string::npos) << e.Message();
  }
  EXPECT_EQ(list.Count(), 0);
  // Exactly 64 MiB is accepted: the limit includes its own size.
  std::filesystem::resize_file(Path("big.sbf"), 64u << 20);
  list.LoadFromFile(Path("big.sbf"));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(Bytes(list.GetItem(0)), "a");
}

// A sound base or list replaced by a named pipe (whose open would wait for a writer), a device
// that never ends or a folder is refused at once, naming the file, and the list keeps its records.
TEST_F(DataListFile, WhatIsNoFileIsRefusedWithoutWaitingOrReading) {
  ASSERT_EQ(::mkfifo(Path("pipe.sbf").c_str(), 0600), 0);
  // Reading /dev/urandom never reaches an end, so a load that read it would never finish.
  std::filesystem::create_symlink("/dev/urandom", Path("random.sbf"));
  std::filesystem::create_directory(Path("folder.sbf"));
  for (const char* name : {"pipe.sbf", "random.sbf", "folder.sbf"}) {
    SCOPED_TRACE(name);
    Datalist::TDataList list;
    list.HasHead = false;
    list.Add(ItemOf("kept"));
    try {
      list.LoadFromFile(Path(name));
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
    }
    // Each refusal leaves the earlier record in place.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(Bytes(list.GetItem(0)), "kept");
  }
}
