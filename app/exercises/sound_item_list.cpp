// TListSndItem: entries added, drawn at random or in list order, and found by name.
#include "app/exercises/sound_item_list.h"

#include "platform/files/random.h"
#include "platform/files/textcodec.h"

void TListSndItem::AddSnd(const std::string& Name, std::int32_t Id) { entries_.push_back({Name, {Id, 0}}); }

void TListSndItem::GetSnd(std::int32_t Index, std::string& Name, std::int32_t& Id) const {
  if (Index < 0 || Index >= Count()) return;
  const Entry& entry = entries_[static_cast<std::size_t>(Index)];
  Id = entry.item.Id;
  Name = entry.name;
}

// The process-wide generator is seeded once from the system's entropy (and by tests with a fixed
// seed), so a new cycle does not seed it again from the clock.
void TListSndItem::ResetUsed() {
  for (Entry& entry : entries_) entry.item.Used = 0;
}

std::int32_t TListSndItem::DrawFrom(std::int32_t start) {
  std::int32_t i = start;
  do {
    TSndItemObj& item = entries_[static_cast<std::size_t>(i)].item;
    if (item.Used < 1) {
      item.Used = 1;
      return i;
    }
    if (++i == Count()) i = 0;
  } while (i != start);
  ResetUsed();
  entries_[static_cast<std::size_t>(start)].item.Used = 1;
  return start;
}

std::int32_t TListSndItem::NextRandomIndex() {
  if (entries_.empty()) return -1;
  return DrawFrom(platform::Rng().Next(Count()));
}

std::int32_t TListSndItem::NextIndex() {
  if (entries_.empty()) return -1;
  return DrawFrom(0);
}

std::int32_t TListSndItem::GetNextRandom(std::string& Name, std::int32_t& Id) {
  const std::int32_t index = NextRandomIndex();
  if (index >= 0) GetSnd(index, Name, Id);
  return index;
}

std::int32_t TListSndItem::GetNext(std::string& Name, std::int32_t& Id) {
  const std::int32_t index = NextIndex();
  if (index >= 0) GetSnd(index, Name, Id);
  return index;
}

void TListSndItem::Clear() { entries_.clear(); }

std::int32_t TListSndItem::IndexOf(const std::string& Name) const {
  const std::string wanted = platform::UpperCase1251(Name);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (platform::UpperCase1251(entries_[i].name) == wanted) return static_cast<std::int32_t>(i);
  }
  return -1;
}
