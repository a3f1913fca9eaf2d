/*
 * Tests the delimited-field helpers, directory normalising and string splitting: single fields
 * with their 1-based start and ending delimiter, all fields in one pass, counts of fields and
 * delimiters, and splits, each checked against the others where they overlap.
 */
#include "app/course/string_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(StrUtils, ExtractFieldEx) {
  struct Case {
    const char* text;
    const char* delims;
    int n;
    const char* field;
    int pos;
    char delim;  // '-' when left unchanged
  };
  // pos is the 1-based start of field n, or 0 when that field does not exist, and delim is the
  // character that ended the field, left alone when the field runs to the end of the text. In
  // "a;;b", field 2 is empty and starts at position 3, just after the first ';'.
  const Case cases[] = {
      {"a;;b", ";", 1, "a", 1, ';'},   {"a;;b", ";", 2, "", 3, ';'},   {"a;;b", ";", 3, "b", 4, '-'},
      {"a;;b", ";", 4, "", 0, '-'},    {"abc", ";", 1, "abc", 1, '-'}, {"abc", ";", 2, "", 0, '-'},
      {"abc", ";", 0, "", 0, '-'},     {"a;b", ";", 0, "a", 1, ';'},   {"a;b", ";", -5, "a", 1, ';'},
      {"", ";", 1, "", 1, '-'},        {"", ";", 2, "", 0, '-'},       {"x=1[id=2]", "[]", 2, "id=2", 5, ']'},
      {"a,b;c", ",;", 3, "c", 5, '-'}, {";", ";", 1, "", 1, ';'},      {";", ";", 2, "", 2, '-'},
  };
  for (const auto& c : cases) {
    // The outputs start with junk values so the test sees that every call writes field and pos.
    std::string field = "junk";
    std::int32_t pos = -9;
    char delim = '-';
    ExtractFieldEx(c.text, c.delims, c.n, field, pos, delim);
    EXPECT_EQ(field, c.field) << c.text << " #" << c.n;
    EXPECT_EQ(pos, c.pos) << c.text << " #" << c.n;
    EXPECT_EQ(delim, c.delim) << c.text << " #" << c.n;
    // ExtractField must give the same text as the Ex form in every case.
    EXPECT_EQ(ExtractField(c.text, c.delims, c.n), c.field);
  }
}

// All fields at once are the fields one at a time, 1 to FieldCount, and a text of very many fields
// (a page's table of a million rows) is split without reading it again for each.
TEST(StrUtils, ExtractFieldsGivesEveryFieldInOnePass) {
  struct Case {
    const char* text;
    const char* delims;
    std::vector<std::string> fields;
  };
  // A trailing delimiter ends the last field without starting an empty one, so "a;b;" has two
  // fields, while a leading delimiter makes an empty first field.
  const Case cases[] = {
      {"", ";", {}},
      {";", ";", {""}},
      {";;", ";", {"", ""}},
      {"a;;b", ";", {"a", "", "b"}},
      {"a;b;", ";", {"a", "b"}},
      {";a", ";", {"", "a"}},
      {"abc", ";", {"abc"}},
      {"a,b;c|", ",;|", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFields(c.text, c.delims), c.fields) << c.text;
    std::vector<std::string> one_by_one;
    for (std::int32_t n = 1; n <= FieldCount(c.text, c.delims); ++n) {
      one_by_one.push_back(ExtractField(c.text, c.delims, n));
    }
    EXPECT_EQ(one_by_one, c.fields) << c.text;
  }
  // One million ';' between "a,b" and "c" give 1,000,001 fields; ',' is not a delimiter here.
  const std::vector<std::string> rows = ExtractFields("a,b" + std::string(1'000'000, ';') + "c", ";");
  ASSERT_EQ(rows.size(), 1'000'001u);
  EXPECT_EQ(rows.front(), "a,b");
  EXPECT_EQ(rows.back(), "c");
}

TEST(StrUtils, CountsOfFieldsAndDelimiters) {
  struct Case {
    const char* text;
    int fields;
    int delimiters;
  };
  // The two counts differ only when no delimiter ends the text: "a;b" has 2 fields but 1
  // delimiter, while "a;b;" has 2 of each.
  const Case cases[] = {{"", 0, 0},    {";", 1, 1}, {";;", 2, 2}, {"a;b;", 2, 2},
                        {"a;b", 2, 1}, {"a", 1, 0}, {";a", 2, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(FieldCount(c.text, ";"), c.fields) << c.text;
    EXPECT_EQ(CountDelimiters(c.text, ";"), c.delimiters) << c.text;
  }
  // A NUL byte is an ordinary character here: the text is built with its explicit length and the
  // set from a one-character view.
  EXPECT_EQ(CountDelimiters(std::string("a\0b", 3), TCharSet(std::string_view("\0", 1))), 1);
}

TEST(StrUtils, NormalDir) {
  // Spaces, tabs, CR and LF are trimmed from both ends, then one backslash is added unless the
  // text is empty or already ends with one.
  EXPECT_EQ(NormalDir("  C:\\Course \t"), "C:\\Course\\");
  EXPECT_EQ(NormalDir("C:\\Course\\"), "C:\\Course\\");
  EXPECT_EQ(NormalDir("Text"), "Text\\");
  EXPECT_EQ(NormalDir(""), "");
  EXPECT_EQ(NormalDir(" \r\n "), "");
}

TEST(StrUtils, SplitString) {
  using List = std::vector<std::string>;
  // Unlike ExtractFields, an empty text gives no items but every delimiter keeps the empty pieces
  // on both sides, so "," gives two.
  EXPECT_EQ(SplitString("", ","), List{});
  EXPECT_EQ(SplitString("a,b", ","), (List{"a", "b"}));
  EXPECT_EQ(SplitString("a,", ","), (List{"a", ""}));
  EXPECT_EQ(SplitString(",a", ","), (List{"", "a"}));
  EXPECT_EQ(SplitString(",", ","), (List{"", ""}));
  EXPECT_EQ(SplitString("/StartUp/Dirs/TextDir", "/"), (List{"", "StartUp", "Dirs", "TextDir"}));
  EXPECT_EQ(SplitString("a,,b", ",,"), (List{"a,,b"}));  // a longer delimiter never matches
}
