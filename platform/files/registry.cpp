// RegistryStore: registry keys and values kept in a profile file of the user's config folder.
#include "platform/files/registry.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files/exception.h"
#include "platform/files/inifile.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"

namespace platform {
namespace {

// "\Software\X\" and "Software/X" name the same key.
std::string NormalKey(std::string_view key) {
  // Example: "/Software//X/" becomes "Software\X". A key made only of separators becomes empty.
  std::string normal;
  for (char c : key) {
    if (c == '/') c = '\\';
    if (c == '\\' && (normal.empty() || normal.back() == '\\')) continue;
    normal += c;
  }
  // One trailing separator can remain after the loop, because a separator is kept when it follows
  // a name.
  if (!normal.empty() && normal.back() == '\\') normal.pop_back();
  return normal;
}

}  // namespace

RegistryStore::RegistryStore(std::string folder) : folder_(std::move(folder)) {
  // With an empty folder the file is "registry.ini" in the current folder.
  if (!folder_.empty() && folder_.back() != '\\') folder_ += '\\';
  file_ = folder_ + "registry.ini";
}

std::string RegistryStore::DefaultFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME is used only when it is absolute; otherwise HOME, or "/" when HOME is unset or
  // empty.
  if (config != nullptr && config[0] == '/') return FromNativePath(config) + "\\rusqor\\";
  const char* home = std::getenv("HOME");
  return FromNativePath(home != nullptr && home[0] != '\0' ? home : "/") + "\\.config\\rusqor\\";
}

bool RegistryStore::KeyExists(std::string_view key) const {
  const std::string normal = NormalKey(key);
  return !normal.empty() && IniFile(file_).SectionExists(normal);
}

std::optional<std::string> RegistryStore::ReadString(std::string_view key, std::string_view name) const {
  const std::string normal = NormalKey(key);
  // An empty key is read as absent rather than looked up as a section.
  if (normal.empty()) return std::nullopt;
  return IniFile(file_).Find(normal, name);
}

void RegistryStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  // The config folder holds this user's settings only.
  if (!DirectoryExists(folder_)) {
    const std::filesystem::path native = ToNativePath(folder_);
    std::error_code error;
    // Parents are created as needed, and the folder is then limited to its owner; failure at
    // either step raises before the file is touched.
    std::filesystem::create_directories(native, error);
    if (!error) std::filesystem::permissions(native, std::filesystem::perms::owner_all, error);
    if (error) throw Exception("Unable to write to " + Utf8ToCp1251(ToNativePath(file_)) + ": " + error.message());
  }
  IniFile(file_).WriteString(NormalKey(key), name, value);
}

}  // namespace platform
