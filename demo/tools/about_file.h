#pragma once
// EncodeAboutText: the about file's form of a text, which the program only reads. Course authors
// make about files with make_about; the popup's tests make theirs the same way.
#include <cstddef>
#include <string>
#include <string_view>

// The UTF-8 text with each byte scrambled by its position (the popup unscrambles it when it reads
// the file), written as hexadecimal digits.
inline std::string EncodeAboutText(std::string_view Utf8Text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(Utf8Text.size() * 2);
  for (std::size_t i = 0; i < Utf8Text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(static_cast<unsigned char>(Utf8Text[i]) ^ ((i + 1) & 0xFF));
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}
