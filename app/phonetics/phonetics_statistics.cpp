// TPhStat: the stored form of the phonetics marks with its escapes, loaded and saved.
#include "app/phonetics/phonetics_statistics.h"

#include <optional>
#include <utility>

#include "app/options/options.h"
#include "platform/files/strconv.h"
#include "platform/files/textcodec.h"

// The stored form: "##Count~<count>_" and every line followed by "_", each "=" written as "~".
// A name holding one of these separators (or "%") would not read back; such a list is stored
// with its names and values percent-escaped and the line "##Esc~1_" after the count, which
// tells the reader to undo the escapes. Lists without such names are stored as before.
namespace {

constexpr char16_t kEscapedLine[] = u"##Esc=1";

bool NeedsEscape(std::u16string_view text) { return text.find_first_of(u"_~=%\r\n") != std::u16string_view::npos; }

std::u16string Escape(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text) {
    if (c == u'_' || c == u'~' || c == u'=' || c == u'%' || c == u'\r' || c == u'\n') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += u'%';
      out += static_cast<char16_t>(kHex[c >> 4]);
      out += static_cast<char16_t>(kHex[c & 15]);
    } else {
      out += c;
    }
  }
  return out;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

std::u16string Unescape(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char16_t>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// In one pass: replaced in place, each of a record's separators moved the rest of the record, and a
// statistics file of a few megabytes held the window for minutes.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string TPhStat::StoredText() const {
  bool escape = false;
  for (std::int32_t i = 0; i < List.Count(); ++i) {
    const std::u16string& line = List.Get(i);
    const auto equals = line.find(u'=');
    const std::u16string_view name = std::u16string_view(line).substr(0, equals);
    const std::u16string_view value =
        equals == std::u16string::npos ? std::u16string_view() : std::u16string_view(line).substr(equals + 1);
    escape = escape || NeedsEscape(name) || NeedsEscape(value);
  }
  std::u16string text = escape ? std::u16string(kEscapedLine) + u"\r\n" : std::u16string();
  for (std::int32_t i = 0; i < List.Count(); ++i) {
    const std::u16string& line = List.Get(i);
    if (!escape) {
      text += line + u"\r\n";
      continue;
    }
    const auto equals = line.find(u'=');
    text += Escape(std::u16string_view(line).substr(0, equals));
    if (equals != std::u16string::npos) text += u"=" + Escape(std::u16string_view(line).substr(equals + 1));
    text += u"\r\n";
  }
  std::string stored = ReplaceAll(ReplaceAll(platform::Utf16ToUtf8(text), "\r\n", "_"), "=", "~");
  return "##Count~" + std::to_string(Count) + "_" + stored;
}

void TPhStat::SetStoredText(std::string_view Stored) {
  const std::string text = ReplaceAll(ReplaceAll(Stored, "_", "\r\n"), "~", "=");
  List.SetTextStr(platform::Utf8ToUtf16(text));
  Count = platform::TryStrToInt(platform::Utf16ToUtf8(List.GetValue(u"##Count"))).value_or(0);
  if (List.Count() > 0) List.Delete(0);
  if (List.Count() > 0 && List.Get(0) == kEscapedLine) {
    List.Delete(0);
    TWideStringList plain;
    for (std::int32_t i = 0; i < List.Count(); ++i) {
      const std::u16string& line = List.Get(i);
      const auto equals = line.find(u'=');
      std::u16string restored = Unescape(std::u16string_view(line).substr(0, equals));
      if (equals != std::u16string::npos) restored += u"=" + Unescape(std::u16string_view(line).substr(equals + 1));
      plain.Add(restored);
    }
    List = plain;
  }
}

void TPhStat::Load() {
  SetStoredText(PhonVar.ReadPhonStat(PhonVar.CurrentEx));
  changed_.clear();
}

// Another copy of the program may have stored marks for this exercise since this one read them:
// only this copy's new marks go over the file's, so that each copy's marks stay and a sound both
// marked keeps the mark stored last. The count comes from the page this copy shows.
void TPhStat::Save() {
  std::optional<TPhStat> stored;
  PhonVar.UpdatePhonStat(PhonVar.CurrentEx, [&](const std::optional<std::string>& current) {
    stored.emplace();
    stored->SetStoredText(current.value_or(std::string()));
    for (const std::u16string& name : changed_) stored->List.SetValue(name, List.GetValue(name));
    if (!changed_.empty()) stored->List.Sort();
    stored->Count = Count;
    return stored->StoredText();
  });
  // An exercise without a key has no stored value: the list stays as it is.
  if (!stored) return;
  List = std::move(stored->List);
  changed_.clear();
}

void TPhStat::SetValue(std::u16string_view Name, std::int32_t Mark) {
  List.SetValue(Name, platform::Utf8ToUtf16(std::to_string(Mark)));
  List.Sort();
  changed_.emplace(Name);
}
