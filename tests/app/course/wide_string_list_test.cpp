// TWideStringList: lines, text form, names and values, the sorted order and the file form.
#include "app/course/wide_string_list.h"

#include <gtest/gtest.h>

namespace {

// Copies every line by index so that whole lists compare with one EXPECT_EQ.
std::vector<std::u16string> Lines(const TWideStringList& list) {
  std::vector<std::u16string> lines;
  for (std::int32_t i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  return lines;
}

TEST(WideStringList, TextSplitsAtEveryLineEndAndEndsEachLine) {
  TWideStringList list;
  // A lone CR, a lone LF and CRLF each end one line: after "b=2" the LF ends that line and the
  // following CRLF ends one empty line. The output ends every line with CRLF, the last one too.
  list.SetTextStr(u"a=1\rb=2\n\r\nc\r\n");
  EXPECT_EQ(Lines(list), (std::vector<std::u16string>{u"a=1", u"b=2", u"", u"c"}));
  EXPECT_EQ(list.GetTextStr(), u"a=1\r\nb=2\r\n\r\nc\r\n");
  list.SetTextStr(u"");
  EXPECT_EQ(list.Count(), 0);
}

TEST(WideStringList, NamesCompareAsWholeTexts) {
  TWideStringList list;
  // A name is the text before '=' matched in full, so "a" matches none of the three lines.
  list.SetTextStr(u"ax=1\r\nab=2\r\nabc=3");
  EXPECT_EQ(list.IndexOfName(u"ab"), 1);
  EXPECT_EQ(list.GetValue(u"ab"), u"2");
  EXPECT_EQ(list.GetValue(u"a"), u"");
  EXPECT_EQ(list.GetName(2), u"abc");
  // SetValue replaces an existing value, appends a new name=value line at the end, and removes the
  // line when the value is empty.
  list.SetValue(u"ab", u"9");
  list.SetValue(u"new", u"4");
  list.SetValue(u"ax", u"");
  EXPECT_EQ(Lines(list), (std::vector<std::u16string>{u"ab=9", u"abc=3", u"new=4"}));
}

TEST(WideStringList, SortedListsFindAndRefuse) {
  TWideStringList list;
  list.SetTextStr(u"d\r\nb\r\nc\r\na");
  // Turning sorting on reorders the lines already in the list.
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  std::int32_t index = -1;
  EXPECT_TRUE(list.Find(u"c", index));
  EXPECT_EQ(index, 2);
  // A missing line reports the index where it would be inserted, here "bb" between "b" and "c".
  EXPECT_FALSE(list.Find(u"bb", index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(list.Add(u"b"), 1);  // duplicates ignored: the equal line's index
  EXPECT_EQ(list.Count(), 4);
  list.Duplicates = TDuplicates::dupError;
  EXPECT_THROW(list.Add(u"b"), EStringListError);
  // Inserting at a chosen index is refused on a sorted list, since it could break the order.
  EXPECT_THROW(list.Insert(0, u"x"), EStringListError);
  try {
    list.Get(4);
    FAIL();
  } catch (const EStringListError& error) {
    EXPECT_EQ(error.Message(), "List index out of bounds (4)");
  }
}

TEST(WideStringList, FileFormTakesEitherByteOrder) {
  TWideStringList list;
  list.SetTextStr(u"я=1");
  const std::string bytes = list.SaveToBytes();
  // Two bytes of byte-order mark, then two bytes per character with the low byte first, and CRLF
  // after the last line: 2 + 5 × 2 = 12 bytes.
  EXPECT_EQ(bytes, std::string("\xFF\xFE\x4F\x04=\x00"
                               "1\x00\r\x00\n\x00",
                               12));
  TWideStringList back;
  back.LoadFromBytes(bytes);
  EXPECT_EQ(Lines(back), std::vector<std::u16string>{u"я=1"});
  // The opposite mark switches reading to high byte first, and text with no final line end still
  // gives one line.
  back.LoadFromBytes(
      std::string("\xFE\xFF\x04\x4F\x00=\x00"
                  "1",
                  8));
  EXPECT_EQ(Lines(back), std::vector<std::u16string>{u"я=1"});
}

}  // namespace
