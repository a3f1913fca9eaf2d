// TPhonVar's page-text helpers: page commands in URLs, sound links, file URLs, typed answers,
// page-script calls and HTML text.
#include <cctype>

#include "app/course/string_fields.h"
#include "app/options/options.h"
#include "platform/files/pathmap.h"
#include "platform/files/strconv.h"
#include "platform/files/textcodec.h"

namespace {

// A text that does not convert counts as 0, just as a written 0 does.
std::int32_t IntOrZero(std::string_view text) { return platform::TryStrToInt(text).value_or(0); }

// True for a letter followed by a colon, as in "C:\x"; a lone "C" or ":x" fails.
bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

}  // namespace

// The search ignores case and finds the command anywhere in the URL. Only a command whose first
// "=" is its last character takes an argument, which keeps the URL's own case: "play=" in
// "x#PLAY=Ab" gives Arg "Ab".
bool TPhonVar::MatchCommand(std::string_view URL, std::string_view Command, std::string& Arg) {
  Arg.clear();
  if (Command.empty()) return false;
  const std::string command = UpperAscii(Command);
  const auto position = UpperAscii(URL).find(command);
  if (position == std::string::npos) return false;
  if (command.find('=') == command.size() - 1) Arg.assign(URL.substr(position + command.size()));
  return true;
}

// A "#_sb" link takes its Id from "[id=...]", or 0 when that is missing or not a number. A "#_sf"
// link always gets Id -1. So "#_sb=hello[id=3]" gives Name "hello" and Id 3.
bool TPhonVar::ParseSoundLink(std::string_view URL, std::string& Name, std::int32_t& Id) {
  Name.clear();
  Id = 0;
  auto position = URL.find("#_sb");
  if (position == std::string_view::npos) position = URL.find("#_sf");
  if (position == std::string_view::npos) return false;

  // The link ends at the first double quote or ">" when page HTML follows it.
  std::string link = UnescapeSpaces(ExtractField(URL.substr(position), "\">", 1));
  // Drops the "#", so the "_sb" test below looks at position 0.
  link.erase(0, 1);
  const bool base_link = link.rfind("_sb", 0) == 0;

  const auto id_mark = link.find("[id=");
  const std::string_view named =
      id_mark == std::string::npos ? std::string_view(link) : std::string_view(link).substr(0, id_mark);
  Name = Trim(ExtractField(named, "=", 2));
  if (!base_link) {
    Id = -1;
  } else if (id_mark != std::string::npos) {
    const std::string id_text = Trim(ExtractField(std::string_view(link).substr(id_mark), "[]", 2));
    Id = IntOrZero(Trim(ExtractField(id_text, "=", 2)));
  }
  return true;
}

std::string TPhonVar::UnescapeSpaces(std::string_view S) {
  // One pass gives what repeated replacement of the first "%20" gives: a blank never starts one.
  std::string out;
  out.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    // compare clamps its length at the end of the text, so a trailing "%2" is copied unchanged.
    if (S.compare(i, 3, "%20") == 0) {
      out += ' ';
      i += 2;
    } else {
      out += S[i];
    }
  }
  return out;
}

std::string TPhonVar::SlashToBackslash(std::string_view S) {
  std::string out(S);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string TPhonVar::UrlToPath(std::string_view S) { return SlashToBackslash(UnescapeSpaces(S)); }

std::string TPhonVar::FileUrlToPath(std::string_view URL) {
  const std::string path = UrlToPath(URL);
  if (path.rfind("file", 0) != 0 || path.find('#') == std::string::npos) return {};
  std::string local;
  if (path.find("\\\\\\") != std::string::npos) {
    // file:///C:/... names a drive; file:///home/... a path from the root, whose leading
    // separator must stay.
    const bool root_form = path.compare(5, 3, "\\\\\\") == 0 && !HasDrive(std::string_view(path).substr(8));
    local = path.size() > 8 ? path.substr(root_form ? 7 : 8) : std::string();
  } else {
    local = path.size() > 5 ? path.substr(5) : std::string();
  }
  return local.substr(0, local.find('#'));
}

// Empty whenever FileUrlToPath is empty.
std::string TPhonVar::FileUrlDir(std::string_view URL) {
  const std::string path = FileUrlToPath(URL);
  return path.empty() ? std::string() : platform::ExtractFilePath(path);
}

// Text is what comes before the first tab and Number what follows it. "\t5" returns false but
// still sets Number to 5.
bool TPhonVar::SplitTabLine(std::string_view Line, std::string& Text, std::int32_t& Number) {
  Text = Trim(ExtractField(Line, "\t", 1));
  Number = IntOrZero(Trim(ExtractField(Line, "\t", 2)));
  return !Text.empty();
}

// Punctuation becomes a blank, and a run of blanks shrinks to one. Leading and trailing blanks
// stay: "Yes, sir!" becomes "Yes sir ".
std::string TPhonVar::NormalizePhrase(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  for (char c : S) {
    switch (c) {
      case '!':
      case '"':
      case '\'':
      case ',':
      case '-':
      case '.':
      case '?': c = ' '; break;
      default: break;
    }
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// Arg goes inside the first "()": "show()" with "3" gives "show(3)".
std::u16string TPhonVar::InsertScriptArg(std::u16string_view Template, std::u16string_view Arg) {
  std::u16string result(Template);
  const auto parentheses = result.find(u"()");
  if (!Arg.empty() && parentheses != std::u16string::npos) result.insert(parentheses + 1, Arg);
  return result;
}

// Only the first character counts, and case matters: "yes" gives 0.
std::int32_t TPhonVar::YesNoToInt(std::string_view S) {
  if (!S.empty() && S.front() == 'Y') return 1;
  if (!S.empty() && S.front() == 'N') return -1;
  return 0;
}

// Any value other than 1 or -1 gives 'S'.
char TPhonVar::IntToYesNo(std::int32_t N) {
  if (N == 1) return 'Y';
  if (N == -1) return 'N';
  return 'S';
}

// Each UTF-16 unit from 32 to 160 is converted to the code page on its own. Every other unit
// becomes a numeric reference: U+0416 gives "&#1046;".
std::string TPhonVar::HtmlEncode(std::u16string_view W) {
  std::string out;
  out.reserve(W.size());
  for (char16_t unit : W) {
    if (unit >= 32 && unit < 161) {
      out += platform::Utf16ToCp1251(std::u16string_view(&unit, 1));
    } else {
      out += "&#" + std::to_string(static_cast<unsigned>(unit)) + ";";
    }
  }
  return out;
}

std::string TPhonVar::Utf8ToHtml(std::string_view S) { return HtmlEncode(platform::Utf8ToUtf16(S)); }
