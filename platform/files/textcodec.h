#pragma once
// Cp1251ToUtf8, Utf8ToCp1251, Cp1251ToUtf16, Utf16ToCp1251, Utf8ToUtf16, Utf16ToUtf8,
// CharUpper1251, UpperCase1251: conversions between the program's three text forms: 8-bit strings
// in Windows-1251 (options, files, messages), UTF-16 (page text, wide lists) and UTF-8 (GTK,
// WebKit, file names).
#include <string>
#include <string_view>

namespace platform {

std::string Cp1251ToUtf8(std::string_view cp1251);
// Characters without a Windows-1251 form become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
std::u16string Cp1251ToUtf16(std::string_view cp1251);
std::string Utf16ToCp1251(std::u16string_view utf16);
// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Upper-casing in Windows-1251, letters of both the Latin and the Cyrillic half
// (the platform's CharUpperBuffA in the Cyrillic code page).
char CharUpper1251(char c);
std::string UpperCase1251(std::string_view cp1251);

}  // namespace platform
