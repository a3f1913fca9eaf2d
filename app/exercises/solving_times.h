#pragma once
// TSaveState: the remaining solving seconds of the exercise pages met in this run, by page key
// (the page's countdown id plus its structure item times 1000). Nothing is written to disk: a
// new run starts every countdown afresh.
#include <cstdint>
#include <vector>

class TSaveState {
 public:
  TSaveState();
  // The first stored entry with this key.
  bool IndexOf(std::int32_t Key, std::int32_t& Index) const;
  // Value is left unchanged when the key is not stored.
  bool Get(std::int32_t Key, std::int32_t& Value) const;
  // Overwrites the key's value, or stores a new entry.
  void Put(std::int32_t Key, std::int32_t Value);

  std::int32_t Count() const { return count_; }
  std::int32_t Capacity() const { return capacity_; }

 private:
  static constexpr std::int32_t kGrowth = 10;

  std::vector<std::int32_t> keys_;
  std::vector<std::int32_t> values_;
  std::int32_t capacity_ = kGrowth;
  std::int32_t count_ = 0;
};
