// Cp1251ToUtf8, Cp1251ToUtf16, Utf8ToUtf16, their inverses and UpperCase1251: the Windows-1251
// table and UTF-8/UTF-16 coding.
#include "platform/files/textcodec.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {

// Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. 0x98 has no character.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// ASCII maps to itself, 0xC0..0xFF is arithmetic (0xC5 gives 0x0410 + 5 = 0x0415), and only
// 0x80..0xBF is looked up in the table.
char16_t ByteToUnit(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xC0) return static_cast<char16_t>(0x0410 + (byte - 0xC0));
  return kHighHalf[byte - 0x80];
}

// Inverse of ByteToUnit: fast paths for ASCII and U+0410..U+044F, then a linear search of the 64
// entries; the replacement character is excluded, so it and any unit without a byte become '?'.
char UnitToByte(char32_t unit) {
  if (unit < 0x80) return static_cast<char>(unit);
  if (unit >= 0x0410 && unit <= 0x044F) return static_cast<char>(0xC0 + (unit - 0x0410));
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == unit && unit != 0xFFFD) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// One byte below 0x80, two below 0x800, three below 0x10000, else four; U+0416 gives 0xC0|0x10 =
// 0xD0 and 0x80|0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Decodes one code point at position i and advances i; bad sequences give U+FFFD.
char32_t NextUtf8(std::string_view text, std::size_t& i) {
  // Callers pass i < text.size(); the loops below call it only while that holds.
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t code = 0;
  // Lead bytes 110xxxxx, 1110xxxx and 11110xxx take one, two or three continuation bytes; a stray
  // continuation byte or 0xF8..0xFF consumes one byte and gives U+FFFD.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    code = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // A missing or wrong continuation byte is not consumed, so the next call starts at it.
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
    code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms (C0 80 gives 0, below the 0x80 minimum for one extra byte), values past
  // U+10FFFF and surrogate halves.
  if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  return code;
}

}  // namespace

std::u16string Cp1251ToUtf16(std::string_view cp1251) {
  std::u16string out;
  out.reserve(cp1251.size());
  for (char c : cp1251) out += ByteToUnit(static_cast<unsigned char>(c));
  return out;
}

std::string Utf16ToCp1251(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    // A high surrogate also consumes the next unit, and any surrogate writes a single '?', since
    // Windows-1251 has nothing outside the BMP.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size()) ++i;  // a pair is one character
    out += (unit >= 0xD800 && unit <= 0xDFFF) ? '?' : UnitToByte(unit);
  }
  return out;
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char c : cp1251) AppendUtf8(out, ByteToUnit(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Each code point becomes exactly one byte; one with no Windows-1251 byte, including U+FFFD from
  // bad input, becomes '?'.
  for (std::size_t i = 0; i < utf8.size();) out += UnitToByte(NextUtf8(utf8, i));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t code = NextUtf8(utf8, i);
    // U+1F600: 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF =
    // 0x200 gives 0xDE00.
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    // Only a high half followed by a low half combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600; an unpaired half becomes U+FFFD.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

char CharUpper1251(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // ASCII and 0xE0..0xFF shift down by 32; the other lowercase letters in 0x80..0xBF lie at no
  // fixed distance from their capitals, hence the switch.
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 32);
  if (byte >= 0xE0) return static_cast<char>(byte - 32);  // а..я -> А..Я
  switch (byte) {
    case 0xB8: return static_cast<char>(0xA8);  // ё
    case 0x90: return static_cast<char>(0x80);  // ђ
    case 0x83: return static_cast<char>(0x81);  // ѓ
    case 0x9A: return static_cast<char>(0x8A);  // љ
    case 0x9C: return static_cast<char>(0x8C);  // њ
    case 0x9D: return static_cast<char>(0x8D);  // ќ
    case 0x9E: return static_cast<char>(0x8E);  // ћ
    case 0x9F: return static_cast<char>(0x8F);  // џ
    case 0xA2: return static_cast<char>(0xA1);  // ў
    case 0xBC: return static_cast<char>(0xA3);  // ј
    case 0xB4: return static_cast<char>(0xA5);  // ґ
    case 0xBA: return static_cast<char>(0xAA);  // є
    case 0xBF: return static_cast<char>(0xAF);  // ї
    case 0xB3: return static_cast<char>(0xB2);  // і
    case 0xBE: return static_cast<char>(0xBD);  // ѕ
    default: return c;
  }
}

// Works byte by byte and keeps the length; bytes that are already capitals or have no case pass
// through unchanged.
std::string UpperCase1251(std::string_view cp1251) {
  std::string out(cp1251);
  for (char& c : out) c = CharUpper1251(c);
  return out;
}

}  // namespace platform
