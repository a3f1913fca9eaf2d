// TPhStat: the stored form of the phonetics marks, read back.
#include "app/phonetics/phonetics_statistics.h"

#include <gtest/gtest.h>

namespace {

TEST(PhStat, TheStoredFormOfTheExamples) {
  TPhStat stat;
  stat.SetStoredText("##Count~2_a~5_b~7_");
  EXPECT_EQ(stat.Count, 2);
  ASSERT_EQ(stat.List.Count(), 2);
  EXPECT_EQ(stat.List.Get(0), u"a=5");
  EXPECT_EQ(stat.List.Get(1), u"b=7");

  TPhStat empty;
  EXPECT_EQ(empty.StoredText(), "##Count~0_");
  empty.SetStoredText("");
  EXPECT_EQ(empty.Count, 0);
  EXPECT_EQ(empty.List.Count(), 0);

  TPhStat two;
  two.Count = 3;
  two.SetValue(u"b", 10);
  two.SetValue(u"a", 5);
  EXPECT_EQ(two.StoredText(), "##Count~3_a~5_b~10_");
}

TEST(PhStat, SoundsWithTheSameFirstLetterKeepTheirOwnMarks) {
  TPhStat stat;
  stat.SetValue(u"кот", 8);
  stat.SetValue(u"кит", 3);
  stat.SetValue(u"кот", 9);
  TPhStat back;
  back.SetStoredText(stat.StoredText());
  EXPECT_EQ(back.List.GetValue(u"кот"), u"9");
  EXPECT_EQ(back.List.GetValue(u"кит"), u"3");
}

TEST(PhStat, NamesWithTheSeparatorsReadBack) {
  TPhStat stat;
  stat.Count = 1;
  stat.SetValue(u"a_b~c%e", 7);
  stat.SetValue(u"plain", 4);
  const std::string stored = stat.StoredText();
  EXPECT_EQ(stored.rfind("##Count~1_##Esc~1_", 0), 0u) << stored;
  TPhStat back;
  back.SetStoredText(stored);
  EXPECT_EQ(back.Count, 1);
  ASSERT_EQ(back.List.Count(), 2);
  EXPECT_EQ(back.List.GetValue(u"a_b~c%e"), u"7");
  EXPECT_EQ(back.List.GetValue(u"plain"), u"4");
  // A value written before escaping existed, with a "%" in a name, still reads as written.
  back.SetStoredText("##Count~1_50%25~6_");
  EXPECT_EQ(back.List.GetValue(u"50%25"), u"6");
}

}  // namespace
