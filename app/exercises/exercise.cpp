// TStatRecord, TEx1Stat, TAEx1Stat: the exercises' records in the statistics file, and the helpers
// every exercise uses for its files, texts and page.
#include "app/exercises/exercise.h"

#include <locale.h>
#include <wctype.h>

#include <optional>

#include "app/course/string_fields.h"
#include "app/exercises/sound_item_list.h"
#include "app/options/course_files.h"
#include "app/options/messages.h"
#include "app/options/options.h"
#include "app/windows/console_window.h"
#include "app/windows/popup_window.h"
#include "platform/files/filelock.h"
#include "platform/files/inifile.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"
#include "platform/gui/browser.h"
#include "platform/gui/messagebox.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The characters the record texts use as separators (";" between items, "#" between fields, "|"
// after a kind), line ends, and "%" itself, so that an escape can always be told from a literal
// percent sign.
bool NeedsEscape(char c) { return c == '%' || c == '#' || c == ';' || c == '|' || c == '\r' || c == '\n'; }

// Accepts both letter cases, although EscapeStatField writes only upper-case digits; -1 marks a
// character that is no hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// --- TStatRecord ---------------------------------------------------------------------------------

void TStatRecord::Load(const std::string& FileKey) {
  // Clear raises cleared_ and FromText adds every loaded item to changed_ through Item; both are
  // reset afterwards, or the next Save would drop the file's other items or write every loaded
  // item over newer answers stored by another copy.
  Clear();
  Key = FileKey;
  FromText(PhonVar.ReadStat(Key, section_));
  changed_.clear();
  cleared_ = false;
}

// Another copy of the program may have stored the record since this one read it: only the items
// this copy changed go over what the file holds, in this copy's order, so that both copies'
// answers stay and an item both changed keeps the change stored last.
void TStatRecord::Save() {
  // Set only inside the callback, so it stays null when UpdateStat does not call it, which is how
  // the check after the call tells that no record was stored.
  std::unique_ptr<TStatRecord> stored;
  PhonVar.UpdateStat(Key, section_, [&](const std::optional<std::string>& current) {
    stored = NewRecord();
    // After Clear the file's items are not read: the merged record starts empty, so only the items
    // set since then are stored.
    if (current && !cleared_) stored->FromText(*current);
    KeepRecordFields(*stored);
    const auto columns = Columns();
    const auto stored_columns = stored->Columns();
    // Item on the merged record appends a name it lacks and grows its columns; for example, with
    // "a" and "c" in the file and "b" changed here, the result holds a, c, b.
    for (std::size_t i = 0; i < Names.size(); ++i) {
      if (!changed_.contains(Names[i])) continue;
      const std::size_t item = stored->Item(Names[i]);
      // Column c of this record goes to column c of the merged one, so both lists of columns must
      // come in the same order.
      for (std::size_t c = 0; c < columns.size(); ++c) (*stored_columns[c])[item] = (*columns[c])[i];
    }
    return stored->ToText();
  });
  // A key outside the text folder has no stored record: this one stays as it is.
  if (!stored) return;
  // This record takes over the merged text, so items stored by another copy show here too.
  Names = std::move(stored->Names);
  const auto columns = Columns();
  const auto stored_columns = stored->Columns();
  for (std::size_t c = 0; c < columns.size(); ++c) *columns[c] = std::move(*stored_columns[c]);
  changed_.clear();
  cleared_ = false;
}

// cleared_ makes the next Save ignore whatever the file holds.
void TStatRecord::Clear() {
  Names.clear();
  for (std::vector<std::string>* column : Columns()) column->clear();
  changed_.clear();
  cleared_ = true;
}

// An empty string ends the walk, so an item with an empty name stops it early.
std::string TStatRecord::First() {
  Cursor = 0;
  return Names.empty() ? std::string() : Names.front();
}

std::string TStatRecord::Next() {
  const auto next = static_cast<std::size_t>(Cursor) + 1;
  // At the end Cursor stays on the last index, and further calls keep returning empty.
  if (next >= Names.size()) return {};
  Cursor = static_cast<std::int32_t>(next);
  return Names[next];
}

// A linear search that returns the first equal name; Index is left unchanged on a miss.
bool TStatRecord::FindName(const std::vector<std::string>& List, const std::string& Name, std::int32_t& Index) {
  for (std::size_t i = 0; i < List.size(); ++i) {
    if (List[i] == Name) {
      Index = static_cast<std::int32_t>(i);
      return true;
    }
  }
  return false;
}

std::size_t TStatRecord::Item(const std::string& Name) {
  // The name counts as changed even when it is already present, since every setter calls Item
  // before writing.
  changed_.insert(Name);
  std::int32_t index = 0;
  if (FindName(Names, Name, index)) return static_cast<std::size_t>(index);
  Names.push_back(Name);
  // Columns grow with empty strings so that each one is at least as long as Names; nothing here
  // shrinks them.
  for (std::vector<std::string>* column : Columns()) {
    if (column->size() < Names.size()) column->resize(Names.size());
  }
  return Names.size() - 1;
}

std::string TStatRecord::TextOf(const std::vector<std::string>& Column, const std::string& Name,
                                std::string_view Missing) const {
  std::int32_t index = 0;
  return FindName(Names, Name, index) ? Column[static_cast<std::size_t>(index)] : std::string(Missing);
}

// --- TEx1Stat ------------------------------------------------------------------------------------

std::string TEx1Stat::GetResult(const std::string& Name) const { return TextOf(Results, Name, "S"); }

void TEx1Stat::SetResult(const std::string& Name, const std::string& Result) { Results[Item(Name)] = Result; }

// Fields are escaped so that separators inside them cannot split an item; the name "a;b" with the
// result "Y" is written as "a%3Bb#Y".
std::string TEx1Stat::ToText() const {
  std::string text;
  for (std::size_t i = 0; i < Names.size(); ++i) {
    if (i > 0) text += ';';
    text += EscapeStatField(Names[i]) + '#' + EscapeStatField(Results[i]);
  }
  return text;
}

void TEx1Stat::FromText(std::string_view Text) {
  for (const std::string& field : ExtractFields(Text, ";")) {
    const auto hash = field.find('#');
    // Items without "#" are skipped; splitting at the first "#" is enough because escaped fields
    // hold no raw "#", and a repeated name keeps its last result.
    if (hash == std::string::npos) continue;
    SetResult(UnescapeStatField(field.substr(0, hash)), UnescapeStatField(field.substr(hash + 1)));
  }
}

// --- TAEx1Stat -----------------------------------------------------------------------------------

// Only a stored item with an empty mark field has an empty mark: it was never answered.
char TAEx1Stat::GetMark(const std::string& Name) const {
  // An item that is not stored reads as "N".
  const std::string mark = TextOf(Marks, Name, "N");
  return mark.empty() ? 'S' : mark.front();
}

void TAEx1Stat::SetMark(const std::string& Name, char Mark) { Marks[Item(Name)] = std::string(1, Mark); }

std::string TAEx1Stat::GetResult2(const std::string& Name) const { return TextOf(Result2, Name, ""); }
std::string TAEx1Stat::GetResult3(const std::string& Name) const { return TextOf(Result3, Name, ""); }

void TAEx1Stat::SetResult2(const std::string& Name, const std::string& Value) { Result2[Item(Name)] = Value; }
void TAEx1Stat::SetResult3(const std::string& Name, const std::string& Value) { Result3[Item(Name)] = Value; }

std::string TAEx1Stat::ToText() const {
  std::string text = std::to_string(Kind) + '|';
  for (std::size_t i = 0; i < Names.size(); ++i) {
    if (i > 0) text += ';';
    text += EscapeStatField(Names[i]) + '#' + EscapeStatField(Marks[i]) + '#' + EscapeStatField(Result2[i]) + '#' +
            EscapeStatField(Result3[i]);
  }
  return text;
}

void TAEx1Stat::FromText(std::string_view Text) {
  // Empty text leaves Kind and the items as they were.
  if (Text.empty()) return;
  // Only the first character counts, so only kinds 0 to 9 come back as written.
  Kind = Text.front() >= '0' && Text.front() <= '9' ? static_cast<std::uint8_t>(Text.front() - '0') : 0;
  const std::string items = ExtractField(Text, "|", 2);
  for (const std::string& item : ExtractFields(items, ";")) {
    const std::string name = UnescapeStatField(ExtractField(item, "#", 1));
    const std::string mark = UnescapeStatField(ExtractField(item, "#", 2));
    // These setters run before SetMark, so an item with an empty mark still gets its row, and
    // GetMark then reads it as 'S'.
    SetResult2(name, UnescapeStatField(ExtractField(item, "#", 3)));
    SetResult3(name, UnescapeStatField(ExtractField(item, "#", 4)));
    if (!mark.empty()) SetMark(name, mark.front());
  }
}

// --- helpers -------------------------------------------------------------------------------------

std::string EscapeStatField(std::string_view Field) {
  std::string out;
  out.reserve(Field.size());
  // Each character that needs escaping becomes "%" and two hex digits of its byte, so "#" (0x23)
  // becomes "%23"; all other bytes, UTF-8 ones included, are copied unchanged.
  for (char c : Field) {
    if (NeedsEscape(c)) {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeStatField(std::string_view Field) {
  std::string out;
  out.reserve(Field.size());
  for (std::size_t i = 0; i < Field.size(); ++i) {
    // A "%" without two more characters after it is kept as written.
    if (Field[i] == '%' && i + 2 < Field.size()) {
      const int high = HexValue(Field[i + 1]);
      const int low = HexValue(Field[i + 2]);
      // Only escapes that decode to a character EscapeStatField itself escapes are decoded; any
      // other "%" sequence is copied unchanged.
      if (high >= 0 && low >= 0 && NeedsEscape(static_cast<char>(high * 16 + low))) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += Field[i];
  }
  return out;
}

std::u16string ScriptString(std::u16string_view Text, char16_t Quote) {
  std::u16string out(1, Quote);
  for (char16_t c : Text) {
    // Backslash and both quote signs are escaped whatever Quote is, so the result is correct in
    // either kind of quotes.
    if (c == u'\\' || c == u'\'' || c == u'"') {
      out += u'\\';
      out += c;
    } else if (c < 0x20 || c == 0x7F || c == 0x2028 || c == 0x2029) {
      static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
      out += u"\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(c >> shift) & 15];
    } else {
      out += c;
    }
  }
  out += Quote;
  return out;
}

std::u16string CourseToUtf16(std::string_view Text) {
  return PhonVar.BaseFileUtf8 ? platform::Utf8ToUtf16(Text) : platform::Cp1251ToUtf16(Text);
}

std::string CourseUpper(std::string_view Text) {
  return PhonVar.BaseFileUtf8 ? Utf8Upper(Text) : platform::UpperCase1251(Text);
}

std::string Utf8Upper(std::string_view Text) {
  // The C.UTF-8 locale carries Unicode's case mapping whatever locale the process runs in.
  static const locale_t kUtf8Locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::u16string wide = platform::Utf8ToUtf16(Text);
  // When the locale cannot be made, the text is only re-encoded, with its case unchanged.
  if (kUtf8Locale != static_cast<locale_t>(nullptr)) {
    for (char16_t& unit : wide) {
      // Surrogate halves are skipped, so characters beyond U+FFFF keep their case; any mapping
      // whose result lies above 0xFFFF is dropped as well.
      if (unit >= 0xD800 && unit <= 0xDFFF) continue;
      const auto upper = ::towupper_l(static_cast<wint_t>(unit), kUtf8Locale);
      if (upper <= 0xFFFF) unit = static_cast<char16_t>(upper);
    }
  }
  return platform::Utf16ToUtf8(wide);
}

std::string CoursePath(std::string_view Path) {
  // In a UTF-8 course, paths are converted to the code page in which the program handles them;
  // otherwise they pass through unchanged.
  return PhonVar.BaseFileUtf8 ? platform::Utf8ToCp1251(Path) : std::string(Path);
}

namespace {

// The full path of a file that course data names (Name, program form) in Folder, when it lies in
// one of the course's folders; nothing, after a red console line naming What and Shown, when it
// would lead anywhere else.
std::optional<std::string> CourseDataFile(std::string_view What, std::string_view Folder, std::string_view Name,
                                          std::string_view Shown) {
  std::optional<std::string> path = CourseFilePath(Folder, Name, CourseFolders());
  if (!path) ConsoleError(RefusedFileMessage(What, Shown));
  return path;
}

}  // namespace

std::optional<std::string> ArgumentIni(const TCommandCall& Call, std::string_view Command, bool UrlForm) {
  const std::string name = CoursePath(Call.Arg);
  // UrlForm first turns an argument written in URL form into a path; the extension is then
  // replaced by ".ini", and the refusal message shows the argument as given.
  const std::string ini = platform::ChangeFileExt(UrlForm ? TPhonVar::UrlToPath(name) : name, ".ini");
  return CourseDataFile(Command, "", ini, name);
}

// The page is the course's, but the rest of its URL is not checked with it: "page.htm?/../.." would
// otherwise lead the ini file out of the course.
std::optional<std::string> PageIni(const TCommandCall& Call, std::string_view Command) {
  const std::string ini = platform::ChangeFileExt(CoursePath(TPhonVar::FileUrlToPath(Call.URL)), ".ini");
  return CourseDataFile(Command, platform::ExtractFilePath(ini), platform::ExtractFileName(ini), DisplayPath(ini));
}

std::string ExerciseUser() { return PhonVar.UseLogIn ? PhonVar.UserName : PhonVar.ComputerName(); }

void RunExerciseScript(platform::Browser* Browser, const std::u16string& Code) {
  if (Browser == nullptr) return;
  // A failing page script is swallowed, so the exercise carries on; a null pane or a pane without
  // a document runs nothing.
  try {
    if (const auto page = Browser->Document()) page->RunScript(Code, platform::Cp1251ToUtf16(PhonVar.ScriptLang));
  } catch (const std::exception&) {}
}

std::unique_ptr<platform::Element> ExerciseElement(platform::Browser* Browser, std::string_view Id) {
  if (Browser == nullptr || Id.empty()) return nullptr;
  const auto page = Browser->Document();
  return page ? page->ElementById(CourseToUtf16(Id)) : nullptr;
}

bool RunScriptTemplate(platform::Browser* Browser, std::string_view Template, const std::u16string& Arg) {
  // True whenever there is a template, even if no script could run; ShowMark relies on this to
  // skip its picture fallback.
  if (Template.empty()) return false;
  RunExerciseScript(Browser, TPhonVar::InsertScriptArg(CourseToUtf16(Template), Arg));
  return true;
}

void SendPopupStat(const std::string& Template, const std::string& User, std::initializer_list<std::int32_t> Numbers) {
  if (Template.empty() || FormBlank == nullptr) return;
  // The user goes in double quotes, followed by the numbers, each after a comma: user X with {3,
  // 2, 1} gives "X",3,2,1.
  std::u16string arg = ScriptString(platform::Cp1251ToUtf16(User), u'"');
  for (std::int32_t number : Numbers) arg += platform::Utf8ToUtf16("," + std::to_string(number));
  FormBlank->CallScript(platform::Cp1251ToUtf16(Template), arg);
}

void ShowFileNotFound(std::string_view What, std::string_view Path) {
  platform::Dialogs().Show(std::string(What) + "\r" + DisplayPath(Path), ApplicationTitle(),
                           platform::MessageButtons::Ok, platform::MessageIcon::None);
}

bool OpenExerciseIni(std::unique_ptr<platform::IniFile>& Ini, const std::optional<std::string>& Path) {
  // The old file is released first, so after a failure Ini is null, which the exercises' checks of
  // Ini rely on.
  Ini.reset();
  // A refused name already had its console line, so no box is shown for it.
  if (!Path) return false;
  if (platform::FileExists(*Path)) {
    Ini = std::make_unique<platform::IniFile>(*Path);
    return true;
  }
  ShowFileNotFound("Ini file not found", *Path);
  return false;
}

std::vector<std::string> ReadListLines(const std::string& Path) {
  // Read as the settings files are: a named pipe is not waited for, and neither a device nor a
  // sparse file claiming gigabytes is read to its end.
  const std::optional<std::string> content = platform::ReadWholeFile(platform::ToNativePath(Path));
  if (!content) return {};
  const std::string& text = *content;
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each of CR, LF and CR LF ends a line, and lines are trimmed; empty lines stay as empty
  // strings, so the first entry is always the file's first line, and a final line break adds one
  // empty line.
  for (;;) {
    const auto end = text.find_first_of("\r\n", start);
    lines.push_back(
        Trim(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    // For "a\r\nb" the next line starts two characters past the CR; for "\n\r" each character ends
    // a line of its own.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

// An empty "List" names the folder itself, which is no list file: that is "not found", not a name
// that leaves the course.
std::optional<std::string> ExerciseListFile(const platform::IniFile& Ini) {
  const std::string folder = platform::ExtractFilePath(Ini.FileName());
  const std::string name = CoursePath(Ini.ReadString("Common", "List", ""));
  // With no name given, the folder itself is tested and reported as not found.
  std::string path = folder;
  if (!name.empty()) {
    const auto inside = CourseDataFile("the list of " + DisplayPath(Ini.FileName()), folder, name, name);
    if (!inside) return std::nullopt;
    path = *inside;
  }
  if (platform::FileExists(path)) return path;
  ShowFileNotFound("List file not found", path);
  return std::nullopt;
}

std::int32_t AddListEntries(TListSndItem& List, std::span<const std::string> Lines,
                            bool (*IsComment)(std::string_view Line)) {
  for (const std::string& line : Lines) {
    // Empty lines are skipped before IsComment is called, so a comment test may read the first and
    // last characters of the line; lines that SplitTabLine rejects are dropped as well.
    if (line.empty() || IsComment(line)) continue;
    std::string name;
    std::int32_t number = 0;
    if (TPhonVar::SplitTabLine(line, name, number)) List.AddSnd(name, number);
  }
  // The count covers the whole list, including entries it held before the call; LoadIni clears the
  // list first.
  return List.Count();
}
