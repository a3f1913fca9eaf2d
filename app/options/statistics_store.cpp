// TStatStore, and the statistics operations of TPhonVar that hand over to it: one INI file of
// learner results, located anew at every access.
#include "app/options/statistics_store.h"

#include <utility>

#include "app/course/string_fields.h"
#include "app/options/options.h"
#include "platform/files/inifile.h"
#include "platform/files/pathmap.h"

namespace {

constexpr char kGrammatics[] = "Grammatics";
constexpr char kAudiEx1[] = "AudiEx1";
constexpr char kPhon[] = "Phon";

}  // namespace

TStatStore::TStatStore(std::string text_folder, std::function<std::string()> locate_file)
    : text_folder_(std::move(text_folder)), locate_file_(std::move(locate_file)) {}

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
  return platform::IniFile(locate_file_()).ReadString(Section, Key, "");
}

void TStatStore::WriteStatRaw(std::string_view Key, std::string_view Section, std::string_view Value) const {
  if (Key.empty()) return;
  platform::IniFile(locate_file_()).WriteString(Section, Key, Value);
}

void TStatStore::UpdateStatRaw(std::string_view Key, std::string_view Section,
                               const platform::IniFile::ValueChange& Change) const {
  if (Key.empty()) return;
  platform::IniFile(locate_file_()).UpdateString(Section, Key, Change);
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
  return TStatStore(platform::ExpandFileName(CourseFolder(TextDir)), [this] { return WorkPath(StatFile); });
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
