// Profile files come from course authors and from earlier runs: any content must read without
// harm, and writing one value must leave every other value as it read before.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "platform/inifile.h"
#include "platform/pathmap.h"
#include "platform/textcodec.h"

namespace {

const std::string& FuzzFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/rusqor_fuzz_ini_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern) + "/f.ini";
  }();
  return path;
}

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
  std::ofstream(FuzzFile(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                      static_cast<std::streamsize>(size));
  platform::IniFile ini(platform::FromNativePath(FuzzFile()));
  const Values before = ReadEverything(ini);

  const std::string value = " 'kept as written' ";
  ini.WriteString("FuzzSection", "FuzzKey", value);
  if (ini.ReadString("fuzzsection", "FUZZKEY", "") != value) std::abort();
  const Values after = ReadEverything(ini);
  for (const auto& [where, text] : before) {
    if (platform::UpperCase1251(where.first) == "FUZZSECTION" && platform::UpperCase1251(where.second) == "FUZZKEY") {
      continue;
    }
    const auto found = after.find(where);
    if (found == after.end() || found->second != text) std::abort();
  }
  return 0;
}
