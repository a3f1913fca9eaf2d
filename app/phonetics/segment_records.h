#pragma once
// TPhonSegments: the view's array of segment records as the valuation library receives it,
// records of the shared layout, one after another, with the record count in a counted head
// before the first, and each record's name a counted zero-terminated string owned here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "valuation/valuation.h"

// A segment with this name is a pause; it gets this mark, which means "no mark for a pause".
inline constexpr std::string_view kPauseName = " ";
inline constexpr std::int32_t kPauseMark = -2;

class TPhonSegments {
 public:
  TPhonSegments() = default;
  TPhonSegments(const TPhonSegments&) = delete;
  TPhonSegments& operator=(const TPhonSegments&) = delete;

  std::int32_t Count() const { return count_; }
  bool Empty() const { return count_ == 0; }
  TPhonSegment& operator[](std::int32_t index);
  const TPhonSegment& operator[](std::int32_t index) const;

  // Keeps the first records, zero-fills new ones.
  void Resize(std::int32_t count);
  void Clear() { Resize(0); }
  std::string Name(std::int32_t index) const;
  void SetName(std::int32_t index, const std::string& name);
  // Removes the records without a name, keeping the order of the rest.
  void RemoveUnnamed();

  // The first record (null when there are none); the count stands in the head before it.
  TPhonSegment* Data() { return first_; }
  const TPhonSegment* Data() const { return first_; }
  // The variable that holds Data(), as the library's debug call takes it.
  TPhonSegment* const* Reference() const { return &first_; }

 private:
  struct NameBlock {
    std::unique_ptr<char[]> bytes;  // head, characters, terminating zero
  };
  void Relink();

  std::int32_t count_ = 0;
  // 8-byte words: the head, then the records (whose size is a multiple of 8).
  std::vector<std::uint64_t> storage_;
  std::vector<NameBlock> names_;
  TPhonSegment* first_ = nullptr;
};
