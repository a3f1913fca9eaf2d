#pragma once
// RegistryStore: the few registry keys and values the program reads and writes, kept for the
// current user in one small file of their config folder. Keys are paths of names separated by
// backslashes, values are strings; key and value names match without regard to letter case.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class RegistryStore {
 public:
  // `folder` in program form; the store's file lies in it and is created with the folder on the
  // first write.
  explicit RegistryStore(std::string folder);

  // The user's config folder for the program: $XDG_CONFIG_HOME/rusqor, else ~/.config/rusqor.
  static std::string DefaultFolder();

  const std::string& FileName() const { return file_; }

  bool KeyExists(std::string_view key) const;
  // Nothing when the key or the value is absent.
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
  // Creates the key as needed. Raises Exception when the store cannot be written.
  void WriteString(std::string_view key, std::string_view name, std::string_view value);

 private:
  std::string folder_;
  std::string file_;
};

}  // namespace platform
