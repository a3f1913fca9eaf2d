// TPhStat: the stored form of the phonetics marks, read back.
#include "app/phonetics/phonetics_statistics.h"

#include <gtest/gtest.h>

#include <string>

#include "app/options/options.h"
#include "course_fixture.h"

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

// The record comes whole from the statistics file, which may be the course's own. Its separators
// were replaced one at a time in place, each moving the rest of the record: a record of a few
// megabytes held the window for minutes (about half an hour at this size), on reading and on saving.
TEST(PhStat, ARecordOfMillionsOfMarksIsReadAndStoredAtOnce) {
  constexpr int kMarks = 3000000;
  std::string stored = "##Count~" + std::to_string(kMarks) + "_";
  for (int i = 0; i < kMarks; ++i) stored += "w" + std::to_string(i) + "~" + std::to_string(i % 10) + "_";
  TPhStat stat;
  stat.SetStoredText(stored);
  EXPECT_EQ(stat.Count, kMarks);
  ASSERT_EQ(stat.List.Count(), kMarks);
  EXPECT_EQ(stat.List.Get(kMarks - 1), u"w2999999=9");
  EXPECT_EQ(stat.StoredText(), stored);
}

// The statistics file in the temp folder, and the exercise the phonetics page names.
class PhStatFile : public CourseFixture {
 protected:
  void SetUp() override {
    CourseFixture::SetUp();
    PhonVar.WorkDir = Program(base_ + "/work");
    PhonVar.TempDir = Program(base_ + "/tmp") + "\\";
    PhonVar.StatFile = "stat.ini";
    PhonVar.CurrentEx = "Phonetics.htmwords";
  }
};

// Two copies of the program on one phonetics page, each marking a sound and saving in turn: each
// stores only its own marks, so the other's stay, and a sound both marked keeps the mark saved
// last, also when the first copy saves again.
TEST_F(PhStatFile, TwoCopiesKeepEachOthersMarks) {
  struct Case {
    const char* what;
    std::u16string first_sound;
    std::int32_t first_mark;
    std::u16string second_sound;
    std::int32_t second_mark;
    std::string stored;
  };
  const Case cases[] = {
      {"different sounds", u"дом", -1, u"кот", -1, "##Count~8_дом~-1_кот~-1_"},
      {"one sound", u"кот", 5, u"кот", 7, "##Count~8_кот~7_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhonVar.WritePhonStat(PhonVar.CurrentEx, "##Count~8_");
    TPhStat first;
    TPhStat second;
    first.Load();
    second.Load();
    first.SetValue(c.first_sound, c.first_mark);
    first.Save();
    second.SetValue(c.second_sound, c.second_mark);
    second.Save();
    EXPECT_EQ(PhonVar.ReadPhonStat(PhonVar.CurrentEx), c.stored);
    EXPECT_EQ(second.StoredText(), c.stored) << "the saving copy holds what was stored";

    first.SetValue(u"сад", 2);
    first.Save();
    EXPECT_EQ(PhonVar.ReadPhonStat(PhonVar.CurrentEx), c.stored + "сад~2_");
  }
}

}  // namespace
