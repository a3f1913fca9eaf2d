/*
 * Checks TSaveState as a store of 32-bit key/value pairs: a lookup that finds nothing returns
 * false and leaves its output argument as it was, a second Put of a key overwrites the value in
 * the slot it first took, and capacity grows in steps of ten without losing entries.
 */
#include "app/exercises/solving_times.h"

#include <gtest/gtest.h>

namespace {

TEST(SaveState, AnEmptyStoreFindsNothingAndLeavesTheValue) {
  const TSaveState store;
  std::int32_t value = 77;
  std::int32_t index = 5;
  EXPECT_FALSE(store.Get(0, value));
  EXPECT_FALSE(store.IndexOf(0, index));
  EXPECT_EQ(value, 77);
  EXPECT_EQ(index, 5);
}

TEST(SaveState, KeysAreStoredOnceAndOverwritten) {
  TSaveState store;
  store.Put(2005, 30);
  store.Put(0, 0);  // key 0 is a key like any other
  store.Put(-7, -1);
  store.Put(2005, 25);
  EXPECT_EQ(store.Count(), 3);
  // Indices follow first insertion: 2005 keeps index 0 although its value was overwritten last.
  const struct { std::int32_t key, value, index; } cases[] = {{2005, 25, 0}, {0, 0, 1}, {-7, -1, 2}};
  for (const auto& c : cases) {
    std::int32_t value = 99;
    std::int32_t index = 99;
    EXPECT_TRUE(store.Get(c.key, value)) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
    EXPECT_TRUE(store.IndexOf(c.key, index)) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
  }
  std::int32_t value = 99;
  EXPECT_FALSE(store.Get(2006, value));
  EXPECT_EQ(value, 99);
}

TEST(SaveState, TheStoreGrowsByTenKeepingEveryEntry) {
  TSaveState store;
  EXPECT_EQ(store.Capacity(), 10);
  for (std::int32_t key = 0; key < 25; ++key) {
    store.Put(key * 1000 + 1, key);
    // Key 10, the eleventh entry, raises capacity to 20; key 20, the twenty-first, raises it to
    // 30.
    EXPECT_EQ(store.Capacity(), key < 10 ? 10 : key < 20 ? 20 : 30) << key;
  }
  EXPECT_EQ(store.Count(), 25);
  for (std::int32_t key = 0; key < 25; ++key) {
    std::int32_t value = -1;
    EXPECT_TRUE(store.Get(key * 1000 + 1, value));
    EXPECT_EQ(value, key);
  }
}

}  // namespace
