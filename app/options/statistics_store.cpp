// TStatStore, and the statistics operations of TPhonVar that hand over to it: one INI file of
// learner results, located anew at every access.
#include "app/options/statistics_store.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/course/string_fields.h"
#include "app/options/course_files.h"
#include "app/options/messages.h"
#include "app/options/options.h"
#include "platform/files/filelock.h"
#include "platform/files/inifile.h"
#include "platform/files/pathmap.h"

namespace {

constexpr char kGrammatics[] = "Grammatics";
constexpr char kAudiEx1[] = "AudiEx1";
constexpr char kPhon[] = "Phon";

bool IsStatSection(std::string_view name) {
  const std::string upper = UpperAscii(name);
  return upper == UpperAscii(kGrammatics) || upper == UpperAscii(kAudiEx1) || upper == UpperAscii(kPhon);
}

// Whether a text is statistics as the program keeps them: the exercise kinds' sections and their
// values, blank lines and comments. The options choose the statistics file's name and its folder,
// so that name may be a file of the learner's that statistics would spoil (".profile" in the
// folder above the course).
bool HoldsOnlyStatistics(std::string_view text) {
  bool in_section = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::size_t close = line.find(']');
      if (close == std::string::npos || !IsStatSection(Trim(std::string_view(line).substr(1, close - 1)))) return false;
      in_section = true;
    } else if (!in_section || line.find('=') == std::string::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

TStatStore::TStatStore(std::string text_folder, std::function<std::string()> locate_file,
                       std::function<void(const std::string& File)> check_write)
    : text_folder_(std::move(text_folder)),
      locate_file_(std::move(locate_file)),
      check_write_(std::move(check_write)) {}

// The statistics file to write, after the check that the options may ask of its place.
std::string TStatStore::WritableFile() const {
  std::string path = locate_file_();
  if (check_write_) check_write_(path);
  return path;
}

// A file at the statistics' place is written only while it holds nothing but statistics: checked
// on the content the write itself reads under the file's lock.
platform::IniFile::ContentCheck TStatStore::OnlyStatistics(const std::string& path) {
  return [path](const std::string& content) {
    if (!HoldsOnlyStatistics(content))
      throw Exception("Unable to write to " + DisplayPath(path) + ": the file holds more than statistics");
  };
}

std::string TStatStore::StatKey(std::string_view PageFile) const {
  const std::string file = UpperAscii(PageFile);
  const std::string text_folder = UpperAscii(text_folder_);
  if (text_folder.empty() || file.rfind(text_folder, 0) != 0) return {};
  const std::string rest = file.substr(text_folder.size());
  std::string key = rest.substr(0, rest.find('.'));
  // A page below a folder named "[1] Intro" or "a=b" has a key the file cannot hold: it has no
  // statistics, as a page elsewhere, rather than an error at every answer the learner gives.
  if (!platform::IniFile::CanStoreKey(key)) return {};
  return key;
}

std::string TStatStore::ReadStatRaw(std::string_view Key, std::string_view Section) const {
  if (Key.empty()) return {};
  // A record grows with every item answered and is stored whole: read cut, the items past the
  // cut would be missing from the page and its counts until the next answer.
  return platform::IniFile(locate_file_()).FindWhole(Section, Key).value_or(std::string());
}

void TStatStore::WriteStatRaw(std::string_view Key, std::string_view Section, std::string_view Value) const {
  if (Key.empty()) return;
  const std::string path = WritableFile();
  platform::IniFile(path).WriteString(Section, Key, Value, OnlyStatistics(path));
}

void TStatStore::UpdateStatRaw(std::string_view Key, std::string_view Section,
                               const platform::IniFile::ValueChange& Change) const {
  if (Key.empty()) return;
  const std::string path = WritableFile();
  platform::IniFile(path).UpdateString(Section, Key, Change, OnlyStatistics(path));
}

std::string TStatStore::ReadStat(std::string_view PageFile, std::string_view Section) const {
  return ReadStatRaw(StatKey(PageFile), Section);
}

void TStatStore::WriteStat(std::string_view PageFile, std::string_view Section, std::string_view Value) const {
  WriteStatRaw(StatKey(PageFile), Section, Value);
}

void TStatStore::UpdateStat(std::string_view PageFile, std::string_view Section,
                            const platform::IniFile::ValueChange& Change) const {
  UpdateStatRaw(StatKey(PageFile), Section, Change);
}

std::string TStatStore::ReadGrammaticsStat(std::string_view PageFile) const { return ReadStat(PageFile, kGrammatics); }
void TStatStore::WriteGrammaticsStat(std::string_view PageFile, std::string_view Value) const {
  WriteStat(PageFile, kGrammatics, Value);
}
std::string TStatStore::ReadAudiEx1Stat(std::string_view PageFile) const { return ReadStat(PageFile, kAudiEx1); }
void TStatStore::WriteAudiEx1Stat(std::string_view PageFile, std::string_view Value) const {
  WriteStat(PageFile, kAudiEx1, Value);
}
std::string TStatStore::ReadPhonStat(std::string_view Key) const { return ReadStatRaw(Key, kPhon); }
void TStatStore::WritePhonStat(std::string_view Key, std::string_view Value) const { WriteStatRaw(Key, kPhon, Value); }
void TStatStore::UpdatePhonStat(std::string_view Key, const platform::IniFile::ValueChange& Change) const {
  UpdateStatRaw(Key, kPhon, Change);
}

// Made anew for each call, so that the store always works on the folders as they are then.
TStatStore TPhonVar::Stats() const {
  // A course may name a temp folder inside itself: a link it put there in the statistics file's
  // place, or in the learner's, would have the statistics replace or make a file anywhere.
  const auto check_write = [this](const std::string& file) {
    if (file == TempPath(StatFile, false) && !IsInsideFolder(file, TempPath("", true))) {
      throw Exception("Unable to write to " + DisplayPath(file) + ": a link leads it out of the temp folder");
    }
  };
  return TStatStore(
      platform::ExpandFileName(CourseFolder(TextDir)), [this] { return WorkPath(StatFile); }, check_write);
}

std::string TPhonVar::EraseTempStat() const {
  const std::string path = TempPath(StatFile, false);
  const std::optional<std::string> content = platform::ReadWholeFile(platform::ToNativePath(path));
  if (!content) return {};
  if (!HoldsOnlyStatistics(*content))
    return "The file " + DisplayPath(path) + " holds more than statistics: not erased";
  // Another copy of the program on this temp folder may be the learner's session that these
  // statistics are being kept for: erasing them would lose its answers.
  if (OtherCopiesRun())
    return "The statistics in " + DisplayPath(path) + " are kept: another copy of the program is running";
  platform::DeleteFile(path);
  return {};
}

std::string TPhonVar::StatKey(std::string_view PageFile) const { return Stats().StatKey(PageFile); }
std::string TPhonVar::ReadStat(std::string_view PageFile, std::string_view Section) const {
  return Stats().ReadStat(PageFile, Section);
}
void TPhonVar::WriteStat(std::string_view PageFile, std::string_view Section, std::string_view Value) const {
  Stats().WriteStat(PageFile, Section, Value);
}
void TPhonVar::UpdateStat(std::string_view PageFile, std::string_view Section,
                          const platform::IniFile::ValueChange& Change) const {
  Stats().UpdateStat(PageFile, Section, Change);
}
std::string TPhonVar::ReadStatRaw(std::string_view Key, std::string_view Section) const {
  return Stats().ReadStatRaw(Key, Section);
}
void TPhonVar::WriteStatRaw(std::string_view Key, std::string_view Section, std::string_view Value) const {
  Stats().WriteStatRaw(Key, Section, Value);
}
std::string TPhonVar::ReadGrammaticsStat(std::string_view PageFile) const {
  return Stats().ReadGrammaticsStat(PageFile);
}
void TPhonVar::WriteGrammaticsStat(std::string_view PageFile, std::string_view Value) const {
  Stats().WriteGrammaticsStat(PageFile, Value);
}
std::string TPhonVar::ReadAudiEx1Stat(std::string_view PageFile) const { return Stats().ReadAudiEx1Stat(PageFile); }
void TPhonVar::WriteAudiEx1Stat(std::string_view PageFile, std::string_view Value) const {
  Stats().WriteAudiEx1Stat(PageFile, Value);
}
std::string TPhonVar::ReadPhonStat(std::string_view Key) const { return Stats().ReadPhonStat(Key); }
void TPhonVar::WritePhonStat(std::string_view Key, std::string_view Value) const { Stats().WritePhonStat(Key, Value); }
void TPhonVar::UpdatePhonStat(std::string_view Key, const platform::IniFile::ValueChange& Change) const {
  Stats().UpdatePhonStat(Key, Change);
}
