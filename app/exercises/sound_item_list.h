#pragma once
// TListSndItem, TSndItemObj: the list of sound names that the dictation and the word-listening
// exercise draw their words from. Each entry is a name with the number its list file gave it and
// a drawn flag; entries are drawn without repetition, at random or in list order, and once every
// entry was drawn the next draw starts a new cycle in which all are available again.
#include <cstdint>
#include <string>
#include <vector>

// What each entry of the list carries besides its name.
struct TSndItemObj {
  std::int32_t Id = 0;
  // 0: not yet drawn in this cycle; 1: drawn.
  std::int32_t Used = 0;
};

class TListSndItem {
 public:
  // Appends the name, not yet drawn; duplicate names are separate entries.
  void AddSnd(const std::string& Name, std::int32_t Id);
  // The entry's name and number; both left as they were for an index outside the list.
  void GetSnd(std::int32_t Index, std::string& Name, std::int32_t& Id) const;
  // Starts a new cycle: every entry becomes available again.
  void ResetUsed();
  // Draws the first entry not yet drawn at or after a random position, wrapping at the end (so
  // the draw is not uniform over the entries left); -1 when the list is empty.
  std::int32_t NextRandomIndex();
  // Draws the first entry in list order not yet drawn; -1 when the list is empty.
  std::int32_t NextIndex();
  // NextRandomIndex, then the entry's name and number when there is one; returns the index.
  std::int32_t GetNextRandom(std::string& Name, std::int32_t& Id);
  // NextIndex, then the entry's name and number when there is one; returns the index.
  std::int32_t GetNext(std::string& Name, std::int32_t& Id);
  void Clear();

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  const std::string& Name(std::int32_t Index) const { return entries_.at(static_cast<std::size_t>(Index)).name; }
  const TSndItemObj& Item(std::int32_t Index) const { return entries_.at(static_cast<std::size_t>(Index)).item; }
  // The first entry of that name, letters compared without regard to case (Latin and Cyrillic
  // in the system code page); -1 when none.
  std::int32_t IndexOf(const std::string& Name) const;

 private:
  // The walk of both draws: the first entry not yet drawn from start on, wrapping; a new cycle
  // taking the entry at start when every entry was drawn.
  std::int32_t DrawFrom(std::int32_t start);

  struct Entry {
    std::string name;
    TSndItemObj item;
  };
  std::vector<Entry> entries_;
};
