/*
 * Tests the conversions between Windows-1251, UTF-8 and UTF-16, and the 1251 upper-casing. Every
 * 1251 byte except 0x98 must survive a round trip through both Unicode forms, and known letters
 * must map both ways. Unmappable characters become "?" in 1251. Broken UTF-8 or UTF-16 input
 * becomes U+FFFD.
 */
#include "platform/files/textcodec.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(TextCodec, Cp1251RoundTripsThroughUtf8AndUtf16ForEveryByte) {
  // The loop starts at 1, so byte 0 is not checked.
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == 0x98) continue;  // no character in Windows-1251
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), one) << byte;
    EXPECT_EQ(Utf16ToCp1251(Cp1251ToUtf16(one)), one) << byte;
  }
}

TEST(TextCodec, KnownCharacters) {
  struct Case {
    std::string cp1251;
    std::string utf8;
  };
  const Case cases[] = {
      {"\xC0\xE1\xFF", "\xD0\x90\xD0\xB1\xD1\x8F"},  // А б я
      {"\xA8\xB8", "\xD0\x81\xD1\x91"},              // Ё ё
      {"\x88", "\xE2\x82\xAC"},                      // euro sign
      {"abc", "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
    EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
  }
}

TEST(TextCodec, UnmappableAndInvalidInput) {
  EXPECT_EQ(Utf8ToCp1251("\xE4\xB8\xAD"), "?");                   // a Chinese character
  EXPECT_EQ(Utf8ToUtf16("\xC3"), std::u16string(u"\xFFFD"));      // truncated sequence
  EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), std::u16string(u"\xFFFD"));  // overlong form
  EXPECT_EQ(Utf16ToUtf8(u"\xD800"), "\xEF\xBF\xBD");              // lone surrogate
}

TEST(TextCodec, SurrogatePairsSurviveUtf8) {
  const std::string smile = "\xF0\x9F\x98\x80";
  const std::u16string wide = Utf8ToUtf16(smile);
  // One code point above U+FFFF needs two UTF-16 units, and they must join back into the same 4
  // UTF-8 bytes.
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(wide), smile);
}

TEST(TextCodec, UpperCaseCoversLatinAndCyrillic) {
  // Ё (0xB8 to 0xA8) is not 32 apart, unlike the rest of the Cyrillic letters. Digits, spaces and
  // punctuation stay as they are.
  EXPECT_EQ(UpperCase1251("abc\xE0\xFF\xB8 1!"), "ABC\xC0\xDF\xA8 1!");
  for (int byte = 0xE0; byte < 256; ++byte) {
    // Each of 0xE0 to 0xFF maps to the byte 32 below it, for example 0xE0 to 0xC0.
    EXPECT_EQ(static_cast<unsigned char>(CharUpper1251(static_cast<char>(byte))), byte - 32);
  }
}
