// TPhonSegments: the records' block behind its counted head, resized, and the names the records
// point to.
#include "app/phonetics/segment_records.h"

#include <cstring>
#include <stdexcept>

// Records must fill whole 64-bit words, and the counted head exactly one word, because both live
// in a vector of 64-bit words.
static_assert(sizeof(TPhonSegment) % sizeof(std::uint64_t) == 0);
static_assert(sizeof(TCountedHead) == sizeof(std::uint64_t));

namespace {
constexpr std::size_t kWordsPerRecord = sizeof(TPhonSegment) / sizeof(std::uint64_t);
}

TPhonSegment& TPhonSegments::operator[](std::int32_t index) {
  if (index < 0 || index >= count_) throw std::out_of_range("segment index out of range");
  return first_[index];
}

const TPhonSegment& TPhonSegments::operator[](std::int32_t index) const {
  if (index < 0 || index >= count_) throw std::out_of_range("segment index out of range");
  return first_[index];
}

// Writes the head {-1, count} into word 0, places the records from word 1 on, and points each
// record's Name just past the head of its name block, or sets it to null. Resize and SetName call
// it because resizing the vector may move the records.
void TPhonSegments::Relink() {
  if (count_ == 0) {
    first_ = nullptr;
    return;
  }
  const TCountedHead head{-1, count_};
  std::memcpy(storage_.data(), &head, sizeof head);
  first_ = reinterpret_cast<TPhonSegment*>(storage_.data() + 1);
  for (std::int32_t i = 0; i < count_; ++i)
    first_[i].Name = names_[static_cast<std::size_t>(i)].bytes
                         ? names_[static_cast<std::size_t>(i)].bytes.get() + sizeof(TCountedHead)
                         : nullptr;
}

void TPhonSegments::Resize(std::int32_t count) {
  if (count < 0) count = 0;
  // New words are zeroed, and an empty list holds no words at all.
  storage_.resize(count == 0 ? 0 : 1 + static_cast<std::size_t>(count) * kWordsPerRecord, 0);
  names_.resize(static_cast<std::size_t>(count));
  count_ = count;
  Relink();
}

std::string TPhonSegments::Name(std::int32_t index) const {
  const TPhonSegment& record = (*this)[index];
  return record.Name == nullptr ? std::string()
                                : std::string(record.Name, static_cast<std::size_t>(CountedLength(record.Name)));
}

void TPhonSegments::SetName(std::int32_t index, const std::string& name) {
  (*this)[index];  // the range check
  NameBlock& block = names_[static_cast<std::size_t>(index)];
  if (name.empty()) {
    block.bytes.reset();
  } else {
    // The block is value-initialised, so the text ends in a zero byte after the head and the
    // characters.
    block.bytes = std::make_unique<char[]>(sizeof(TCountedHead) + name.size() + 1);
    const TCountedHead head{-1, static_cast<std::int32_t>(name.size())};
    std::memcpy(block.bytes.get(), &head, sizeof head);
    std::memcpy(block.bytes.get() + sizeof head, name.data(), name.size());
  }
  Relink();
}

// Moves the named records forward in their order, names with them, then shrinks the list to the
// named count.
void TPhonSegments::RemoveUnnamed() {
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count_; ++i) {
    if (!names_[static_cast<std::size_t>(i)].bytes) continue;
    if (kept != i) {
      std::memcpy(&first_[kept], &first_[i], sizeof(TPhonSegment));
      names_[static_cast<std::size_t>(kept)] = std::move(names_[static_cast<std::size_t>(i)]);
    }
    ++kept;
  }
  Resize(kept);
}
