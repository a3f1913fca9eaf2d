// ExtractFieldEx, ExtractFields, FieldCount, NormalDir, SplitString, Trim: fields of delimited
// texts, folder names and texts split at one delimiter.
#include "app/course/string_fields.h"

std::int32_t CountDelimiters(std::string_view S, const TCharSet& Delims) {
  std::int32_t count = 0;
  for (char c : S) count += Delims.Contains(c) ? 1 : 0;
  return count;
}

// One pass with 1-based positions. start is the delimiter before field N (0 for field 1); end is
// the delimiter after it, or length+1. For "a,,b" and N = 3, the delimiters at 2 and 3 make start
// 3 and end 5, so Field is "b" and Pos is 4.
void ExtractFieldEx(std::string_view S, const TCharSet& Delims, std::int32_t N, std::string& Field, std::int32_t& Pos,
                    char& Delim) {
  std::int64_t count = 1;
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool stopped = false;
  const auto length = static_cast<std::int64_t>(S.size());
  for (std::int64_t i = 1; i <= length; ++i) {
    const char c = S[static_cast<std::size_t>(i - 1)];
    if (!Delims.Contains(c)) continue;
    if (count >= N) {
      end = i;
      Delim = c;
      stopped = true;
      break;
    }
    start = i;
    ++count;
  }
  // With fewer fields than N, end stays 0, and the check below reports the field as absent: "a,b"
  // with N = 3 gives an empty Field and Pos 0.
  if (!stopped && count == N) end = length + 1;
  if (end <= start) {
    Field.clear();
    Pos = 0;
    return;
  }
  Pos = static_cast<std::int32_t>(start + 1);
  Field.assign(S.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - 1 - start)));
}

std::string ExtractField(std::string_view S, const TCharSet& Delims, std::int32_t N) {
  std::string field;
  std::int32_t pos = 0;
  char delim = '\0';
  ExtractFieldEx(S, Delims, N, field, pos, delim);
  return field;
}

std::int32_t FieldCount(std::string_view S, const TCharSet& Delims) {
  if (S.empty()) return 0;
  // "a,b" counts 2, and so does "a,b,", whose last delimiter is followed by no field.
  return CountDelimiters(S, Delims) + (Delims.Contains(S.back()) ? 0 : 1);
}

std::vector<std::string> ExtractFields(std::string_view S, const TCharSet& Delims) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (!Delims.Contains(S[i])) continue;
    fields.emplace_back(S.substr(start, i - start));
    start = i + 1;
  }
  // The last piece is kept only when it is not empty, matching FieldCount: "a,,b" gives "a", "",
  // "b", and "a," gives only "a".
  if (start < S.size()) fields.emplace_back(S.substr(start));
  return fields;
}

std::string Trim(std::string_view S) {
  // The cast to unsigned keeps bytes of 128 and above, such as Windows-1251 Cyrillic letters, from
  // counting as negative and being trimmed.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!S.empty() && blank(S.front())) S.remove_prefix(1);
  while (!S.empty() && blank(S.back())) S.remove_suffix(1);
  return std::string(S);
}

std::string NormalDir(std::string_view S) {
  std::string dir = Trim(S);
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir;
}

std::vector<std::string> SplitString(std::string_view S, std::string_view Delim) {
  std::vector<std::string> items;
  // The first item opens only at the first character, so an empty S gives none. Each delimiter
  // opens the next item, so ";" gives two empty items.
  bool pending = true;
  for (char c : S) {
    if (pending) {
      items.emplace_back();
      pending = false;
    }
    if (std::string_view(&c, 1) != Delim) {
      items.back() += c;
    } else {
      items.emplace_back();
    }
  }
  return items;
}

std::string UpperAscii(std::string_view S) {
  std::string upper(S);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}
