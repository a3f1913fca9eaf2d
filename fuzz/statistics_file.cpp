// Fuzzes the statistics file as the program reads it: any content is read through the store;
// every value of the "Phon" section is taken as a page's phonetics marks, and what they are
// stored as again reads back as the same marks. A value written through the store leaves every
// other value as it read before. Anything else is a finding.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "app/options/statistics_store.h"
#include "app/phonetics/phonetics_statistics.h"
#include "fuzz/fuzz_file.h"
#include "platform/files/inifile.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

Values ReadEverything(const std::string& path, const TStatStore& store) {
  const platform::IniFile ini(platform::FromNativePath(path));
  Values values;
  for (const auto& section : ini.ReadSections())
    for (const auto& key : ini.ReadSection(section)) values[{section, key}] = store.ReadStatRaw(key, section);
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzfile::ScratchFile scratch("statistics_file");
  fuzzfile::WriteFile(scratch.path, data, size);
  const std::string file = platform::FromNativePath(scratch.path);
  const TStatStore store("C:\\COURSE\\TEXT\\", [&file] { return file; });
  const Values before = ReadEverything(scratch.path, store);
  for (const auto& [where, value] : before) {
    if (platform::UpperCase1251(where.first) != "PHON") continue;
    TPhStat marks;
    marks.SetStoredText(value);
    TPhStat again;
    again.SetStoredText(marks.StoredText());
    fuzzfile::Check(again.Count == marks.Count && again.List.Count() == marks.List.Count());
    for (std::int32_t i = 0; i < marks.List.Count(); ++i) fuzzfile::Check(again.List.Get(i) == marks.List.Get(i));
  }
  try {
    store.WriteStatRaw("FUZZKEY", "Phon", "##Count~1_a~5_");
  } catch (const Exception&) {
    return 0;  // a file the store cannot write to keeps what it held
  }
  fuzzfile::Check(store.ReadStatRaw("FUZZKEY", "Phon") == "##Count~1_a~5_");
  const Values after = ReadEverything(scratch.path, store);
  for (const auto& [where, value] : before) {
    // Names are matched without regard to letter case.
    if (platform::UpperCase1251(where.second) == "FUZZKEY" && platform::UpperCase1251(where.first) == "PHON") continue;
    const auto found = after.find(where);
    fuzzfile::Check(found != after.end() && found->second == value);
  }
  return 0;
}
