// IniFile: reading profile files and replacing them whole under their lock.
#include "platform/files/inifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <unordered_map>

#include "platform/files/atomicfile.h"
#include "platform/files/exception.h"
#include "platform/files/filelock.h"
#include "platform/files/pathmap.h"
#include "platform/files/strconv.h"
#include "platform/files/textcodec.h"

namespace platform {
namespace {

struct Line {
  std::string text;    // without its line end
  std::string ending;  // "\r\n", "\n", "\r" or "" for a last line without one
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (CharUpper1251(a[i]) != CharUpper1251(b[i])) return false;
  }
  return true;
}

std::vector<Line> SplitLines(const std::string& content) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back({content.substr(start), ""});
      break;
    }
    const std::size_t ending_size =
        (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ? 2 : 1;
    lines.push_back({content.substr(start, end - start), content.substr(end, ending_size)});
    start = end + ending_size;
  }
  return lines;
}

// The section name when the line opens a section.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const auto close = line.find(']');
  return Trim(close == std::string_view::npos ? line : line.substr(0, close));
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

std::optional<Entry> EntryOf(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = Trim(line.substr(0, equals));
  if (key.empty() || key.front() == ';') return std::nullopt;
  return Entry{key, Trim(line.substr(equals + 1))};
}

// Index range [first, last) of the body lines of the first section of that name.
struct Range {
  std::size_t header;
  std::size_t first;
  std::size_t last;
};

std::optional<Range> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i].text);
    if (!name || !SameName(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionOf(lines[end].text)) ++end;
    return Range{i, i + 1, end};
  }
  return std::nullopt;
}

// What the system says of a file that tells one version of its contents from another: which file
// the path leads to, its size and its times of change, to the nanosecond.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

std::int64_t Nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(time.tv_nsec);
}

// The stamp of the file the path leads to now; nothing when it cannot be opened. The file is
// opened rather than only looked up, so that a network share checks it with its server, as the
// read would.
std::optional<FileStamp> StampOf(const std::string& native_path) {
  const int fd = ::open(native_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  ::close(fd);
  if (!known) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                   static_cast<std::int64_t>(status.st_size), Nanoseconds(status.st_mtim), Nanoseconds(status.st_ctim)};
}

// Whether every later change of the file will show in its stamp. The system stamps files from a
// clock that moves in ticks of a few milliseconds (ten on some kernels), and some file systems
// keep whole seconds, or two: a change within the same step as the stamped one leaves the same
// size and times behind. Only once `now_ns` has moved past the stamp by more than such a step does
// a new stamp mean a new change; until then the file is read anew on every call.
bool Settled(const FileStamp& stamp, std::int64_t now_ns) {
  const std::int64_t step = stamp.changed_ns % 1'000'000'000 == 0 ? 2'000'000'000 : 20'000'000;
  return now_ns - stamp.changed_ns >= step;
}

// The value of the first key of that name among the body lines `range` of a section.
std::optional<std::string_view> ValueIn(const std::vector<Line>& lines, const Range& range, std::string_view key) {
  for (std::size_t i = range.first; i < range.last; ++i) {
    const auto entry = EntryOf(lines[i].text);
    if (entry && SameName(entry->key, key)) return entry->value;
  }
  return std::nullopt;
}

std::optional<std::string_view> FindValue(const std::vector<Line>& lines, std::string_view section,
                                          std::string_view key) {
  const auto range = FindSection(lines, section);
  return range ? ValueIn(lines, *range, key) : std::nullopt;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
    value.remove_prefix(1);
    value.remove_suffix(1);
  }
  return value;
}

std::string StoredForm(std::string_view value) {
  const bool would_change =
      !value.empty() && (IsSpace(value.front()) || IsSpace(value.back()) ||
                         (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()));
  return would_change ? "\"" + std::string(value) + "\"" : std::string(value);
}

// The file is named as the system names it: this message reaches learners and support staff, who
// look for the file there (another copy that keeps the statistics or registry file's lock).
[[noreturn]] void Unwritable(const std::string& path, const std::string& why = {}) {
  throw Exception("Unable to write to " + Utf8ToCp1251(ToNativePath(path)) +
                  (why.empty() ? std::string() : ": " + why));
}

// A new file is this user's alone until someone widens it; a replaced one keeps its permissions.
// The read, the change and the replacement happen under the file's lock, so that copies of the
// program writing at once all keep their values.
void UpdateFile(const std::string& program_path, const std::function<std::string(const std::string&)>& change) {
  try {
    UpdateFileContent(
        ToNativePath(program_path),
        [&](const std::optional<std::string>& current) { return change(current.value_or(std::string())); }, 0600);
  } catch (const FileReplaceError& error) {
    Unwritable(program_path, std::strerror(error.Code()));
  } catch (const FileLockError& error) {
    Unwritable(program_path, error.Reason());
  }
}

bool IsMultiLine(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The clock the stamps are read against when no other is given.
const Clock& SystemFileClock() {
  static const SystemClock kSystem;
  return kSystem;
}

}  // namespace

// The file's lines as reads use them, with the first section of each name found by the name.
struct IniFile::Parsed {
  FileStamp stamp;
  std::vector<Line> lines;
  // By the name in upper case, as names are compared.
  std::unordered_map<std::string, Range> sections;
  // Each name once, in file order, spelled as where it first stands.
  std::vector<std::string_view> section_names;

  explicit Parsed(const std::string& content) : lines(SplitLines(content)) {
    Range* open = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto name = SectionOf(lines[i].text);
      if (!name) continue;
      if (open != nullptr) open->last = i;
      open = nullptr;
      const auto [entry, added] = sections.try_emplace(UpperCase1251(*name), Range{i, i + 1, lines.size()});
      if (!added) continue;
      open = &entry->second;
      section_names.push_back(*name);
    }
  }

  std::optional<Range> Find(std::string_view section) const {
    const auto found = sections.find(UpperCase1251(section));
    if (found == sections.end()) return std::nullopt;
    return found->second;
  }

  std::optional<std::string_view> Value(std::string_view section, std::string_view key) const {
    const auto range = Find(section);
    return range ? ValueIn(lines, *range, key) : std::nullopt;
  }
};

IniFile::IniFile(std::string program_path) : IniFile(std::move(program_path), SystemFileClock()) {}

IniFile::IniFile(std::string program_path, const Clock& clock) : path_(std::move(program_path)), clock_(&clock) {}

IniFile::IniFile(const IniFile& other) : path_(other.path_), clock_(other.clock_) {
  const std::lock_guard lock(other.cache_mutex_);
  cache_ = other.cache_;
}

IniFile& IniFile::operator=(const IniFile& other) {
  if (this == &other) return *this;
  std::shared_ptr<const Parsed> cache;
  {
    const std::lock_guard lock(other.cache_mutex_);
    cache = other.cache_;
  }
  const std::lock_guard lock(cache_mutex_);
  path_ = other.path_;
  clock_ = other.clock_;
  cache_ = std::move(cache);
  return *this;
}

IniFile::~IniFile() = default;

// Reads treat an unreadable file as an absent one: every value takes its default. Neither is kept,
// nor a file that changed while it was read.
std::shared_ptr<const IniFile::Parsed> IniFile::Current() const {
  const std::string native = ToNativePath(path_);
  const std::lock_guard lock(cache_mutex_);
  const std::int64_t clock =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock_->Now().time_since_epoch()).count();
  const std::optional<FileStamp> before = StampOf(native);
  if (before && cache_ && cache_->stamp == *before) return cache_;
  cache_.reset();
  const std::optional<std::string> content = ReadWholeFile(native);
  auto parsed = std::make_shared<Parsed>(content.value_or(std::string()));
  if (content && before && StampOf(native) == before && Settled(*before, clock)) {
    parsed->stamp = *before;
    cache_ = parsed;
  }
  return parsed;
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  std::optional<std::string> value = FindWhole(section, key);
  if (value && value->size() > kMaxValueLength) value->resize(kMaxValueLength);
  return value;
}

std::optional<std::string> IniFile::FindWhole(std::string_view section, std::string_view key) const {
  const auto file = Current();
  const auto value = file->Value(section, key);
  if (!value) return std::nullopt;
  return std::string(Unquote(*value));
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  return Find(section, key).value_or(std::string(fallback));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const {
  return TryStrToInt(ReadString(section, key, "")).value_or(fallback);
}

std::vector<std::string> IniFile::ReadSections() const {
  const auto file = Current();
  return {file->section_names.begin(), file->section_names.end()};
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  const auto file = Current();
  const auto& lines = file->lines;
  std::vector<std::string> keys;
  if (const auto range = file->Find(section)) {
    for (std::size_t i = range->first; i < range->last; ++i) {
      if (const auto entry = EntryOf(lines[i].text)) keys.emplace_back(entry->key);
    }
  }
  return keys;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(std::string_view section) const {
  const auto file = Current();
  const auto& lines = file->lines;
  std::vector<std::pair<std::string, std::string>> values;
  if (const auto range = file->Find(section)) {
    for (std::size_t i = range->first; i < range->last; ++i) {
      const auto entry = EntryOf(lines[i].text);
      if (!entry) continue;
      std::string value(Unquote(entry->value));
      if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
      values.emplace_back(std::string(entry->key), std::move(value));
    }
  }
  return values;
}

bool IniFile::SectionExists(std::string_view section) const { return Current()->Find(section).has_value(); }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Find(section, key).has_value();
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value,
                          const ContentCheck& check) {
  // Refused before the file is locked, as a name that cannot be stored is.
  if (IsMultiLine(value)) Unwritable(path_, "a line break cannot be stored");
  UpdateString(
      section, key, [value](const std::optional<std::string>&) { return std::string(value); }, check);
}

bool IniFile::CanStoreKey(std::string_view key) {
  return !IsMultiLine(key) && Trim(key) == key && !key.empty() && key.find('=') == std::string_view::npos &&
         key.front() != '[' && key.front() != ';';
}

void IniFile::UpdateString(std::string_view section, std::string_view key, const ValueChange& change,
                           const ContentCheck& check) {
  if (IsMultiLine(section) || IsMultiLine(key)) Unwritable(path_, "a line break cannot be stored");
  if (Trim(section) != section || section.find(']') != std::string_view::npos || section.empty()) {
    Unwritable(path_, "the section name cannot be stored");
  }
  if (!CanStoreKey(key)) Unwritable(path_, "the key name cannot be stored");

  // A file that exists but cannot be read is not replaced by one holding only this value: the
  // update raises before it changes anything.
  UpdateFile(path_, [&](const std::string& content) {
    if (check) check(content);
    std::vector<Line> lines = SplitLines(content);
    const auto current = FindValue(lines, section, key);
    const std::string value = change(current ? std::optional<std::string>(Unquote(*current)) : std::nullopt);
    if (IsMultiLine(value)) Unwritable(path_, "a line break cannot be stored");
    std::string newline = "\r\n";
    for (const auto& line : lines) {
      if (!line.ending.empty()) {
        newline = line.ending;
        break;
      }
    }
    const std::string stored = StoredForm(value);

    if (const auto range = FindSection(lines, section)) {
      std::size_t insert_at = range->first;
      bool replaced = false;
      for (std::size_t i = range->first; i < range->last; ++i) {
        const auto entry = EntryOf(lines[i].text);
        if (entry && SameName(entry->key, key)) {
          lines[i].text = std::string(entry->key) + "=" + stored;
          replaced = true;
          break;
        }
        if (!Trim(lines[i].text).empty()) insert_at = i + 1;
      }
      if (!replaced) {
        if (lines[insert_at - 1].ending.empty()) lines[insert_at - 1].ending = newline;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                     Line{std::string(key) + "=" + stored, newline});
      }
    } else {
      if (!lines.empty() && lines.back().ending.empty()) lines.back().ending = newline;
      lines.push_back({"[" + std::string(section) + "]", newline});
      lines.push_back({std::string(key) + "=" + stored, newline});
    }

    std::string output;
    output.reserve(content.size() + key.size() + value.size() + 8);
    for (const auto& line : lines) output += line.text + line.ending;
    return output;
  });
  // The replaced file has a stamp of its own; what this object kept is dropped all the same.
  const std::lock_guard lock(cache_mutex_);
  cache_.reset();
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

}  // namespace platform
