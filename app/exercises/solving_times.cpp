// TSaveState: the solving seconds looked up and kept by page key.
#include "app/exercises/solving_times.h"

#include <cstddef>

// Both arrays start with kGrowth slots; capacity_ follows their size while count_ counts the slots
// in use.
TSaveState::TSaveState() : keys_(static_cast<std::size_t>(kGrowth)), values_(static_cast<std::size_t>(kGrowth)) {}

bool TSaveState::IndexOf(std::int32_t Key, std::int32_t& Index) const {
  // Searches the used slots only; slots past count_ are never compared, whatever they hold.
  for (std::int32_t i = 0; i < count_; ++i) {
    if (keys_[static_cast<std::size_t>(i)] == Key) {
      Index = i;
      return true;
    }
  }
  return false;
}

bool TSaveState::Get(std::int32_t Key, std::int32_t& Value) const {
  std::int32_t index = 0;
  if (!IndexOf(Key, index)) return false;
  Value = values_[static_cast<std::size_t>(index)];
  return true;
}

void TSaveState::Put(std::int32_t Key, std::int32_t Value) {
  std::int32_t index = 0;
  if (IndexOf(Key, index)) {
    values_[static_cast<std::size_t>(index)] = Value;
    return;
  }
  // Grows by kGrowth slots at a time, so the 11th distinct key makes capacity 20, and both arrays
  // keep the same length.
  if (count_ == capacity_) {
    capacity_ += kGrowth;
    keys_.resize(static_cast<std::size_t>(capacity_));
    values_.resize(static_cast<std::size_t>(capacity_));
  }
  keys_[static_cast<std::size_t>(count_)] = Key;
  values_[static_cast<std::size_t>(count_)] = Value;
  ++count_;
}
