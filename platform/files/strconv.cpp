// TryStrToInt, TryStrToFloat, TryStrToBool: parsing option texts without the process's locale.
#include "platform/files/strconv.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace platform {
namespace {

// Only space and tab count as blanks; a newline or other whitespace stays in the text and makes
// the parse fail.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Folds only A..Z, so every other byte must match exactly; it serves only to compare with the
// words "true" and "false".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Only leading blanks are skipped, so a trailing blank stops from_chars short of the end and the
// text is refused.
std::optional<std::int32_t> TryStrToInt(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The sign comes before the prefix: "-$10" and "-0x10" parse, while "$-10" is refused by the
  // first-digit check below.
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  // std::from_chars takes no sign or prefix of its own here: both were taken above.
  if (!std::isxdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Hex keeps the 32-bit pattern: "$FFFFFFFF" is 4294967295, cast to -1; "-$1" gives 0u - 1 =
  // 0xFFFFFFFF, also -1.
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    auto pattern = static_cast<std::uint32_t>(magnitude);
    if (negative) pattern = 0u - pattern;
    return static_cast<std::int32_t>(pattern);
  }
  // The negative limit is one larger than the positive one, so "-2147483648" passes through a
  // 64-bit negation while "2147483648" is refused.
  if (negative) {
    if (magnitude > 2147483648ull) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > 2147483647ull) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

std::optional<double> TryStrToFloat(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty()) return std::nullopt;
  std::string normal(text);
  // Course files were written under locales with either separator; both read the same.
  if (normal.find('.') != std::string::npos && normal.find(',') != std::string::npos) return std::nullopt;
  // from_chars reads only ".", so "1,5" becomes "1.5" and gives 1.5.
  for (char& c : normal) {
    if (c == ',') c = '.';
  }
  std::string_view digits = normal;
  // from_chars takes no leading "+", so it is dropped here; "+-1" is refused because it would
  // otherwise read as -1.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  // "inf" and "nan" parse but fail isfinite, and a value beyond the double's range comes back as
  // an error.
  if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<bool> TryStrToBool(std::string_view text) {
  if (EqualsIgnoringCase(text, "true")) return true;
  if (EqualsIgnoringCase(text, "false")) return false;
  // Any text that parses as a number counts: "0" and "0,0" are false, "2" and "0.5" true.
  if (auto number = TryStrToFloat(text)) return *number != 0.0;
  return std::nullopt;
}

}  // namespace platform
