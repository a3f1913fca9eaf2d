// Profile files come from course authors and from earlier runs: any content must read without
// harm, and writing one value must leave every other value as it read before.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "fuzz/fuzz_file.h"
#include "platform/files/inifile.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

Values ReadEverything(const platform::IniFile& ini) {
  Values values;
  for (const auto& section : ini.ReadSections()) {
    for (const auto& key : ini.ReadSection(section)) {
      values[{section, key}] = ini.ReadString(section, key, "");
      (void)ini.ReadInteger(section, key, 0);
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzzfile::ScratchFile scratch("inifile");
  fuzzfile::WriteFile(scratch.path, data, size);
  platform::IniFile ini(platform::FromNativePath(scratch.path));
  const Values before = ReadEverything(ini);

  const std::string value = " 'kept as written' ";
  ini.WriteString("FuzzSection", "FuzzKey", value);
  fuzzfile::Check(ini.ReadString("fuzzsection", "FUZZKEY", "") == value);
  const Values after = ReadEverything(ini);
  for (const auto& [where, text] : before) {
    if (platform::UpperCase1251(where.first) == "FUZZSECTION" && platform::UpperCase1251(where.second) == "FUZZKEY") {
      continue;
    }
    const auto found = after.find(where);
    fuzzfile::Check(found != after.end() && found->second == text);
  }
  return 0;
}
