#pragma once
// The remaining solve seconds of the exercise pages met in this run, by page key.
#include <cstdint>
#include <vector>

class TSaveState {
 public:
  TSaveState();
  bool IndexOf(std::int32_t Key, std::int32_t& Index) const;
  // Value is left unchanged when the key is not stored.
  bool Get(std::int32_t Key, std::int32_t& Value) const;
  void Put(std::int32_t Key, std::int32_t Value);

 private:
  std::vector<std::int32_t> keys_;
  std::vector<std::int32_t> values_;
  std::int32_t capacity_ = 10;
  std::int32_t count_ = 0;
};
