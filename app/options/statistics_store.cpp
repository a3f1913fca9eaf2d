// The statistics store: one INI file of learner results, located anew at every access.
#include "app/course/string_fields.h"
#include "app/options/options.h"
#include "platform/files/inifile.h"
#include "platform/files/pathmap.h"

namespace {

constexpr char kGrammatics[] = "Grammatics";
constexpr char kAudiEx1[] = "AudiEx1";
constexpr char kPhon[] = "Phon";

}  // namespace

std::string TPhonVar::StatKey(std::string_view PageFile) const {
  const std::string file = UpperAscii(PageFile);
  const std::string text_folder = UpperAscii(platform::ExpandFileName(CourseFolder(TextDir)));
  if (text_folder.empty() || file.rfind(text_folder, 0) != 0) return {};
  const std::string rest = file.substr(text_folder.size());
  return rest.substr(0, rest.find('.'));
}

std::string TPhonVar::ReadStatRaw(std::string_view Key, std::string_view Section) const {
  if (Key.empty()) return {};
  return platform::IniFile(WorkPath(StatFile)).ReadString(Section, Key, "");
}

void TPhonVar::WriteStatRaw(std::string_view Key, std::string_view Section, std::string_view Value) const {
  if (Key.empty()) return;
  platform::IniFile(WorkPath(StatFile)).WriteString(Section, Key, Value);
}

std::string TPhonVar::ReadStat(std::string_view PageFile, std::string_view Section) const {
  return ReadStatRaw(StatKey(PageFile), Section);
}

void TPhonVar::WriteStat(std::string_view PageFile, std::string_view Section, std::string_view Value) const {
  WriteStatRaw(StatKey(PageFile), Section, Value);
}

std::string TPhonVar::ReadGrammaticsStat(std::string_view PageFile) const { return ReadStat(PageFile, kGrammatics); }
void TPhonVar::WriteGrammaticsStat(std::string_view PageFile, std::string_view Value) const {
  WriteStat(PageFile, kGrammatics, Value);
}
std::string TPhonVar::ReadAudiEx1Stat(std::string_view PageFile) const { return ReadStat(PageFile, kAudiEx1); }
void TPhonVar::WriteAudiEx1Stat(std::string_view PageFile, std::string_view Value) const {
  WriteStat(PageFile, kAudiEx1, Value);
}
std::string TPhonVar::ReadPhonStat(std::string_view Key) const { return ReadStatRaw(Key, kPhon); }
void TPhonVar::WritePhonStat(std::string_view Key, std::string_view Value) const { WriteStatRaw(Key, kPhon, Value); }
