/*
 * Checks TListSndItem, a list of sound names with ids that are drawn in cycles: in-order and
 * random draws mark entries Used until every entry has been drawn once, and then a new cycle
 * begins. Random draws go through the global platform::Random, which the tests replace with a
 * scripted or seeded source and restore in TearDown.
 */
#include "app/exercises/sound_item_list.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "platform/files/random.h"

namespace {

// Hands out the positions a test lists, then 0.
class ScriptedRandom final : public platform::Random {
 public:
  // Replays the given positions reduced modulo the range, so a test fixes where each random draw
  // starts; once they run out, every draw starts at position 0.
  explicit ScriptedRandom(std::deque<std::int32_t> values) : values_(std::move(values)) {}
  std::int32_t Next(std::int32_t range) override {
    if (values_.empty()) return 0;
    const std::int32_t value = values_.front();
    values_.pop_front();
    return value % range;
  }

 private:
  std::deque<std::int32_t> values_;
};

class SoundList : public ::testing::Test {
 protected:
  // Puts back a seeded source so that a scripted or reseeded random from one test does not reach
  // the next.
  void TearDown() override { platform::SetRandom(std::make_shared<platform::SeededRandom>(1)); }
  void Fill(std::initializer_list<const char*> names) {
    // Ids start at 10, so entry i has id 10 + i; GetSnd(1) below therefore yields 11.
    std::int32_t id = 10;
    for (const char* name : names) list_.AddSnd(name, id++);
  }
  TListSndItem list_;
};

}  // namespace

TEST_F(SoundList, AnEmptyListDrawsNothingAndLeavesTheOutputs) {
  std::string name = "kept";
  std::int32_t id = 42;
  // With no entries each draw returns -1, and the name and id arguments keep their values.
  EXPECT_EQ(list_.NextRandomIndex(), -1);
  EXPECT_EQ(list_.NextIndex(), -1);
  EXPECT_EQ(list_.GetNextRandom(name, id), -1);
  EXPECT_EQ(list_.GetNext(name, id), -1);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(id, 42);
}

TEST_F(SoundList, GetSndOutsideTheListChangesNothing) {
  Fill({"a", "b"});
  std::string name = "kept";
  std::int32_t id = 42;
  for (std::int32_t index : {-1, 2}) {
    list_.GetSnd(index, name, id);
    EXPECT_EQ(name, "kept");
    EXPECT_EQ(id, 42);
  }
  list_.GetSnd(1, name, id);
  EXPECT_EQ(name, "b");
  EXPECT_EQ(id, 11);
}

TEST_F(SoundList, InOrderDrawsCycleThroughTheList) {
  Fill({"a", "b", "c"});
  std::vector<std::int32_t> drawn;
  std::vector<std::string> names;
  for (int i = 0; i < 7; ++i) {
    std::string name;
    std::int32_t id = 0;
    drawn.push_back(list_.GetNext(name, id));
    names.push_back(name);
    if (i == 2) {
      for (std::int32_t k = 0; k < 3; ++k) EXPECT_EQ(list_.Item(k).Used, 1) << "every entry drawn after a cycle";
    }
  }
  EXPECT_EQ(drawn, (std::vector<std::int32_t>{0, 1, 2, 0, 1, 2, 0}));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "a", "b", "c", "a"}));
  // The fourth draw started a new cycle: only the first entry is drawn in it.
  std::string name;
  std::int32_t id = 0;
  list_.GetNext(name, id);
  EXPECT_EQ(list_.Item(2).Used, 0);
}

TEST_F(SoundList, RandomDrawsTakeTheFirstFreeEntryFromTheRandomPositionAndWrap) {
  Fill({"a", "b", "c", "d"});
  // Positions 2, 2, 2, 0 give 2, 3 (next free), 0 (wrapped), 1; then a new cycle starts at 3.
  platform::SetRandom(std::make_shared<ScriptedRandom>(std::deque<std::int32_t>{2, 2, 2, 0, 3, 1}));
  std::vector<std::int32_t> drawn;
  for (int i = 0; i < 6; ++i) drawn.push_back(list_.NextRandomIndex());
  EXPECT_EQ(drawn, (std::vector<std::int32_t>{2, 3, 0, 1, 3, 1}));
  // The second cycle drew only 3 and 1, so entries 0 and 2 are still unused.
  EXPECT_EQ(list_.Item(0).Used, 0);
  EXPECT_EQ(list_.Item(2).Used, 0);
}

TEST_F(SoundList, EachCycleOfRandomDrawsGivesEveryEntryOnce) {
  Fill({"a", "b", "c", "d", "e", "f", "g"});
  platform::SetRandom(std::make_shared<platform::SeededRandom>(99));
  for (int cycle = 0; cycle < 3; ++cycle) {
    std::multiset<std::int32_t> drawn;
    // Seven draws per cycle with seed 99: whatever the order, each index must appear exactly once.
    for (int i = 0; i < list_.Count(); ++i) drawn.insert(list_.NextRandomIndex());
    EXPECT_EQ(drawn, (std::multiset<std::int32_t>{0, 1, 2, 3, 4, 5, 6})) << "cycle " << cycle;
  }
}

TEST_F(SoundList, DuplicatesAreSeparateEntriesAndLookUpIgnoresCase) {
  Fill({"Dom", "kot", "dom", "\xC4\xEE\xEC"});  // the last is Cyrillic "Дом" in Windows-1251
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    std::string name;
    std::int32_t id = 0;
    list_.GetNext(name, id);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Dom", "kot", "dom", "\xC4\xEE\xEC"}));
  // Lookup ignores letter case and returns the first match, so DOM finds Dom at 0 rather than dom
  // at 2.
  EXPECT_EQ(list_.IndexOf("DOM"), 0);
  EXPECT_EQ(list_.IndexOf("\xE4\xEE\xEC"), 3);
  EXPECT_EQ(list_.IndexOf("cat"), -1);
  list_.ResetUsed();
  // After ResetUsed the in-order draw starts over from the first entry.
  EXPECT_EQ(list_.NextIndex(), 0);
  list_.Clear();
  EXPECT_EQ(list_.Count(), 0);
}
