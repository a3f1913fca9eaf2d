#pragma once
// TWideStringList, TDuplicates, EStringListError: a list of UTF-16 lines in the manner of the
// class library's string lists: name=value lines, text with CR LF line ends, an optional sorted
// order, and the file form with a byte-order mark. Lines compare as whole texts, code unit by
// code unit.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/exception.h"

// An index outside the list, or an operation the list's order does not allow.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

enum class TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class TWideStringList {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  const std::u16string& Get(std::int32_t Index) const;
  void Put(std::int32_t Index, std::u16string_view Text);
  // The index of the new line (in a sorted list, where it was put, or the equal line's).
  std::int32_t Add(std::u16string_view Text);
  void Insert(std::int32_t Index, std::u16string_view Text);
  void Delete(std::int32_t Index);
  void Clear() { items_.clear(); }
  void Exchange(std::int32_t Index1, std::int32_t Index2);

  // The lines, each followed by CR LF.
  std::u16string GetTextStr() const;
  // One line per piece of Text split at CR, LF or CR LF; a line end at the very end adds no line.
  void SetTextStr(std::u16string_view Text);

  // The text of the line before its first "="; the whole line when it has none.
  std::u16string GetName(std::int32_t Index) const;
  std::int32_t IndexOfName(std::u16string_view Name) const;
  // The text after "Name=" of the line with that name; empty when there is none.
  std::u16string GetValue(std::u16string_view Name) const;
  // Sets or appends Name=Value; an empty Value deletes the line.
  void SetValue(std::u16string_view Name, std::u16string_view Value);
  std::int32_t IndexOf(std::u16string_view Text) const;
  // Binary search of a sorted list: true on a hit (the first of equal lines when duplicates are
  // accepted); Index is the line found or where the text would go.
  bool Find(std::u16string_view Text, std::int32_t& Index) const;
  void Sort();

  void SetSorted(bool Value);
  TDuplicates Duplicates = TDuplicates::dupIgnore;

  // The byte-order mark FF FE and the text as UTF-16 little-endian; reading also takes FE FF
  // (big-endian), and text without a mark as UTF-16 little-endian.
  std::string SaveToBytes() const;
  void LoadFromBytes(std::string_view Bytes);

 private:
  void CheckIndex(std::int32_t Index) const;

  std::vector<std::u16string> items_;
  bool sorted_ = false;
};
