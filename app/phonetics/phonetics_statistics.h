#pragma once
// TPhStat: the phonetics marks of the current exercise page, name=mark lines and a count,
// kept as one value per exercise in the "Phon" section of the statistics file.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "app/course/wide_string_list.h"

class TPhStat {
 public:
  virtual ~TPhStat() = default;
  // Reads the current exercise's value (PhonVar.CurrentEx); a missing value gives an empty list.
  virtual void Load();
  // Stores the marks set since the last Load or Save, and this copy's count, merged under the
  // file's lock into the value the file holds then: the marks another copy of the program
  // stored for other sounds stay. The list then holds what was stored.
  virtual void Save();
  // The mark of a sound (its name as the page shows it), then the list is sorted.
  void SetValue(std::u16string_view Name, std::int32_t Mark);

  // The stored form of the list and count, and back.
  std::string StoredText() const;
  void SetStoredText(std::string_view Stored);

  TWideStringList List;
  std::int32_t Count = 0;

 private:
  // The sounds given a mark since the last Load or Save.
  std::set<std::u16string> changed_;
};
