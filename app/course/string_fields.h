#pragma once
// TCharSet, ExtractFieldEx, ExtractFields, NormalDir, SplitString: fields of texts split at
// delimiter characters, folder names with their trailing backslash, and texts split at one
// delimiter.
// Texts are Windows-1251 bytes; positions count from 1.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A set of 8-bit characters, written as the text of its members: TCharSet("\">").
class TCharSet {
 public:
  TCharSet(std::string_view members) {  // NOLINT: implicit, so that a literal names a set
    for (char c : members) bits_.set(static_cast<unsigned char>(c));
  }
  TCharSet(const char* members) : TCharSet(std::string_view(members)) {}
  bool Contains(char c) const { return bits_.test(static_cast<unsigned char>(c)); }

 private:
  std::bitset<256> bits_;
};

// How many characters of S are delimiters.
std::int32_t CountDelimiters(std::string_view S, const TCharSet& Delims);
// Field N of S, every delimiter ending one field (so adjacent delimiters enclose an empty one).
// Pos is the field's first position, 0 when the field is absent; Delim is the delimiter that
// ended it and is left as it was when the field ran to the end of S.
void ExtractFieldEx(std::string_view S, const TCharSet& Delims, std::int32_t N, std::string& Field, std::int32_t& Pos,
                    char& Delim);
std::string ExtractField(std::string_view S, const TCharSet& Delims, std::int32_t N);
// 0 for an empty S; a trailing delimiter opens no further field.
std::int32_t FieldCount(std::string_view S, const TCharSet& Delims);
// Fields 1 to FieldCount(S) of S, as ExtractField gives them, found in one pass: a loop of
// ExtractField reads the text from its start for every field, so a text of many fields (a page's
// argument, a long list in course data) would hold the program for minutes.
std::vector<std::string> ExtractFields(std::string_view S, const TCharSet& Delims);
// S without surrounding blanks and control characters, ending in one backslash; empty stays empty.
std::string NormalDir(std::string_view S);
// The pieces of S between occurrences of the one-character text Delim; an empty S gives none.
std::vector<std::string> SplitString(std::string_view S, std::string_view Delim);

// Blanks and control characters (codes up to 32) removed from both ends.
std::string Trim(std::string_view S);
// S with the ASCII letters a..z upper-cased and every other byte as it is: the case folding that
// page commands and structure names are compared under.
std::string UpperAscii(std::string_view S);
