// An exercise's record in the statistics file grows with every item answered; the INI reads cut a
// value at 2047 characters, and a record longer than that came back cut when the page was opened
// again: the items past the cut were gone from the page and its counts until the next answer.
#include <gtest/gtest.h>

#include <string>

#include "app/exercises/audio_choice.h"
#include "exercise_fixture.h"

namespace {

class LongStatisticsRecord : public ExerciseFixture {};

TEST_F(LongStatisticsRecord, EveryAnswerOfALongRecordComesBackWhenThePageIsOpenedAgain) {
  constexpr int kAnswers = 200;
  Write("Text/choice.ini", "[Common]\r\nCount=300\r\nScriptResultTest=ShowRes()\r\n[q7]\r\nId=a\r\n");
  Open("choice", "<html><body></body></html>");
  ASSERT_TRUE(Run("#_initAEx1"));
  // Each item's record holds its name, mark and the two texts of the answer: some 30 characters.
  for (int i = 0; i < kAnswers; ++i) Run("#_clickBEx1=q" + std::to_string(i) + "|a|the learner's own text");
  const TPhonAudi_1& choice = *form_->PhonAudi_1();
  ASSERT_EQ(choice.Right, 1);
  ASSERT_EQ(choice.Wrong, kAnswers - 1);
  ASSERT_GT(StatFile().size(), 2 * 2047U);

  PageScripts();
  ASSERT_TRUE(Run("#_initAEx1"));
  EXPECT_EQ(choice.Right, 1);
  EXPECT_EQ(choice.Wrong, kAnswers - 1);
  ASSERT_EQ(choice.Stat.Names.size(), static_cast<std::size_t>(kAnswers));
  EXPECT_EQ(choice.Stat.Names.back(), "q" + std::to_string(kAnswers - 1));
  EXPECT_EQ(choice.Stat.GetResult2(choice.Stat.Names.back()), "the learner's own text");
  // The page is shown every stored result again, the last one whole.
  const std::vector<std::string> scripts = PageScripts();
  ASSERT_EQ(scripts.size(), static_cast<std::size_t>(kAnswers));
  EXPECT_EQ(scripts.back(), "ShowRes('q199',-1,'the learner\\'s own text','')");
}

}  // namespace
