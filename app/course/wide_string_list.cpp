// TWideStringList: its lines, name=value pairs, sorted search, and its text and file forms.
#include "app/course/wide_string_list.h"

#include <algorithm>

namespace {

// Whole texts, code unit by code unit: every name keeps a line of its own.
int Compare(std::u16string_view a, std::u16string_view b) { return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0; }

// This is the text before the first '=', or the whole line when it has none: "a=b=c" has the name
// "a".
std::u16string_view NameOf(std::u16string_view line) {
  const auto equals = line.find(u'=');
  return equals == std::u16string_view::npos ? line : line.substr(0, equals);
}

}  // namespace

void TWideStringList::CheckIndex(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

const std::u16string& TWideStringList::Get(std::int32_t Index) const {
  CheckIndex(Index);
  return items_[static_cast<std::size_t>(Index)];
}

// Refused on a sorted list, where a new text could break the order Find relies on.
void TWideStringList::Put(std::int32_t Index, std::u16string_view Text) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(Index);
  items_[static_cast<std::size_t>(Index)] = std::u16string(Text);
}

std::int32_t TWideStringList::Add(std::u16string_view Text) {
  if (!sorted_) {
    items_.emplace_back(Text);
    return Count() - 1;
  }
  std::int32_t index = 0;
  // In a sorted list, Find gives the place that keeps the order. A duplicate returns the existing
  // index under dupIgnore, is refused under dupError, and is otherwise inserted before its equals.
  if (Find(Text, index)) {
    if (Duplicates == TDuplicates::dupIgnore) return index;
    if (Duplicates == TDuplicates::dupError) throw EStringListError("String list does not allow duplicates");
  }
  items_.insert(items_.begin() + index, std::u16string(Text));
  return index;
}

void TWideStringList::Insert(std::int32_t Index, std::u16string_view Text) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  if (Index < 0 || Index > Count()) throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
  items_.insert(items_.begin() + Index, std::u16string(Text));
}

void TWideStringList::Delete(std::int32_t Index) {
  CheckIndex(Index);
  items_.erase(items_.begin() + Index);
}

void TWideStringList::Exchange(std::int32_t Index1, std::int32_t Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(items_[static_cast<std::size_t>(Index1)], items_[static_cast<std::size_t>(Index2)]);
}

std::u16string TWideStringList::GetTextStr() const {
  std::u16string text;
  // Every line, the last one included, ends in CR LF, so an empty list gives an empty text.
  for (const auto& line : items_) text += line + u"\r\n";
  return text;
}

// Lines end at CR, LF or CR LF, and a break at the very end opens no empty line, so the text
// GetTextStr writes for "a" and "b" reads back as those two lines. Each line goes through Add, so
// a sorted list keeps its order and applies Duplicates.
void TWideStringList::SetTextStr(std::u16string_view Text) {
  items_.clear();
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = start;
    while (end < Text.size() && Text[end] != u'\r' && Text[end] != u'\n') ++end;
    Add(Text.substr(start, end - start));
    if (end < Text.size() && Text[end] == u'\r') ++end;
    if (end < Text.size() && Text[end] == u'\n') ++end;
    start = end;
  }
}

std::u16string TWideStringList::GetName(std::int32_t Index) const { return std::u16string(NameOf(Get(Index))); }

// This is a linear search even in a sorted list, because the order is by whole lines; the first
// line with that name wins.
std::int32_t TWideStringList::IndexOfName(std::u16string_view Name) const {
  for (std::int32_t i = 0; i < Count(); ++i)
    if (Compare(NameOf(items_[static_cast<std::size_t>(i)]), Name) == 0) return i;
  return -1;
}

std::u16string TWideStringList::GetValue(std::u16string_view Name) const {
  const std::int32_t index = IndexOfName(Name);
  if (index < 0) return u"";
  const std::u16string& line = items_[static_cast<std::size_t>(index)];
  // The matching line begins with Name, so its value starts after Name and the '=': "a=x" gives
  // "x", while "a" and "a=" give an empty value.
  return line.size() > Name.size() + 1 ? line.substr(Name.size() + 1) : std::u16string();
}

void TWideStringList::SetValue(std::u16string_view Name, std::u16string_view Value) {
  const std::int32_t index = IndexOfName(Name);
  // An empty value removes the line, so SetValue never stores a line of the form "name=".
  if (Value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::u16string line = std::u16string(Name) + u"=" + std::u16string(Value);
  if (index >= 0) {
    // The line keeps its place, also in a sorted list: its name, which orders it, is the same.
    items_[static_cast<std::size_t>(index)] = std::move(line);
  } else {
    Add(line);
  }
}

std::int32_t TWideStringList::IndexOf(std::u16string_view Text) const {
  if (sorted_) {
    std::int32_t index = 0;
    return Find(Text, index) ? index : -1;
  }
  for (std::int32_t i = 0; i < Count(); ++i)
    if (Compare(items_[static_cast<std::size_t>(i)], Text) == 0) return i;
  return -1;
}

// Looks for the first line not below Text, so Index is where Text would be inserted: for "a", "c",
// "e" and "d" it is 2. Under dupAccept, a match keeps searching leftwards for the first equal
// line. Otherwise, low becomes middle with high below it, and the loop stops at that match.
bool TWideStringList::Find(std::u16string_view Text, std::int32_t& Index) const {
  std::int32_t low = 0, high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const std::int32_t middle = (low + high) / 2;
    const int c = Compare(items_[static_cast<std::size_t>(middle)], Text);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        if (Duplicates != TDuplicates::dupAccept) low = middle;
      }
    }
  }
  Index = low;
  return found;
}

void TWideStringList::Sort() {
  if (sorted_ || Count() < 2) return;
  std::sort(items_.begin(), items_.end(),
            [](const std::u16string& a, const std::u16string& b) { return Compare(a, b) < 0; });
}

void TWideStringList::SetSorted(bool Value) {
  if (Value && !sorted_) {
    // Sort skips a list already marked sorted, so it runs while the flag is still false, and the
    // flag is set afterwards.
    sorted_ = false;
    Sort();
  }
  sorted_ = Value;
}

std::string TWideStringList::SaveToBytes() const {
  // UTF-16 little-endian with its byte-order mark, each code unit low byte first: the line "A"
  // becomes FF FE 41 00 0D 00 0A 00.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : GetTextStr()) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

void TWideStringList::LoadFromBytes(std::string_view Bytes) {
  bool swap = false;
  // FF FE marks little-endian and FE FF big-endian. Without a mark, the bytes are read as
  // little-endian and none are skipped.
  if (Bytes.size() >= 2 && static_cast<unsigned char>(Bytes[0]) == 0xFF &&
      static_cast<unsigned char>(Bytes[1]) == 0xFE) {
    Bytes.remove_prefix(2);
  } else if (Bytes.size() >= 2 && static_cast<unsigned char>(Bytes[0]) == 0xFE &&
             static_cast<unsigned char>(Bytes[1]) == 0xFF) {
    Bytes.remove_prefix(2);
    swap = true;
  }
  std::u16string text;
  // Pairs are read while two bytes remain, so an odd last byte is dropped. With swap set, the
  // bytes 00 41 yield 0x0041.
  for (std::size_t i = 0; i + 1 < Bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(Bytes[i]), hi = static_cast<unsigned char>(Bytes[i + 1]);
    text += swap ? static_cast<char16_t>(lo << 8 | hi) : static_cast<char16_t>(hi << 8 | lo);
  }
  SetTextStr(text);
}
