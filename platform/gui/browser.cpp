// DecodeUrl, FileUrlFromPath, UrlFromLocation, CrLfLines, IsJavaScriptLanguage: the URL and text
// rules both browser backends share.
#include "platform/gui/browser.h"

#include <cctype>
#include <filesystem>

#include "platform/files/textcodec.h"

namespace platform {
namespace {

// Gives the value of one hexadecimal digit in either case, or -1 for any other character, which
// tells DecodeUrl to keep the "%" as it is.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The cast to unsigned char keeps isalnum defined for bytes above 127, which are always escaped.
bool IsUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

// A scheme is a letter followed by letters, digits, "+", "-" or ".", then ":"; one letter
// before the colon would be a drive, which is not a scheme.
bool HasScheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // At the colon: "c:" (i == 1) is a drive, so a scheme needs two characters or more, as "ab:"
    // or "about:".
    if (c == ':') return i >= 2;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  // A text without a colon, such as "dir/page.htm", is a path.
  return false;
}

}  // namespace

std::u16string DecodeUrl(std::string_view encoded) {
  std::string bytes;
  bytes.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    // Both digits must lie inside the text, so a "%4" at the end is copied as it is.
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      const int high = HexValue(encoded[i + 1]);
      const int low = HexValue(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        // Example: "%C3%A9" gives the bytes 0xC3 0xA9, which the UTF-8 reading below turns into
        // one character.
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(encoded[i]);
  }
  return Utf8ToUtf16(bytes);
}

void AppendPercentEscaped(std::string& url, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  url.push_back('%');
  // The high nibble comes first: byte 0xE9 gives "%E9".
  url.push_back(kHex[byte >> 4]);
  url.push_back(kHex[byte & 15]);
}

std::string FileUrlFromPath(std::string_view native_path) {
  std::string url = "file://";
  for (const char c : native_path) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte) || c == '/') {
      url.push_back(c);
    } else {
      AppendPercentEscaped(url, byte);
    }
  }
  return url;
}

std::string UrlFromLocation(std::u16string_view url_or_path) {
  const std::string text = Utf16ToUtf8(url_or_path);
  // Texts with a scheme pass untouched, so URLs that are already escaped are not escaped twice.
  if (HasScheme(text)) return text;
  std::filesystem::path path(text);
  if (!path.is_absolute()) {
    std::error_code error;
    path = std::filesystem::absolute(path, error);
  }
  // lexically_normal folds "." and ".." without touching the disk.
  return FileUrlFromPath(path.lexically_normal().string());
}

std::u16string CrLfLines(std::u16string_view text) {
  std::u16string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      lines += u"\r\n";
      // A CR LF pair yields one CR LF, not two, because the LF is skipped.
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      lines += u"\r\n";
    } else {
      lines.push_back(c);
    }
  }
  return lines;
}

bool IsJavaScriptLanguage(std::u16string_view language) {
  std::string lower;
  for (const char16_t c : language) {
    // No accepted name has a non-ASCII character, and tolower would not fold one.
    if (c > 127) return false;
    lower.push_back(static_cast<char>(std::tolower(static_cast<int>(c))));
  }
  // The prefix test also accepts versioned names such as "JavaScript1.2".
  return lower.empty() || lower.rfind("javascript", 0) == 0 || lower == "jscript" || lower == "ecmascript";
}

}  // namespace platform
