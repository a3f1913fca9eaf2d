#pragma once
// IniFile: profile (INI) files. "[section]" lines open sections, "key=value" lines hold values.
// Section and key names match without regard to letter case (Latin and Cyrillic, Windows-1251);
// the first matching section and key win. Every call reads the file anew, so several objects
// and programs may share one file: an object keeps the file as it last parsed it only while the
// system's stamp of the file (its identity, size and times of change) stays the same, and asks
// for that stamp on every call. A write reads, changes and replaces the whole file
// atomically (a new file beside it, then a rename) under the file's lock (filelock.h), so a
// failed write leaves the old contents whole and writes made at once by several programs are
// all kept.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/clock.h"

namespace platform {

class IniFile {
 public:
  // Longest value a read returns; longer values are cut to this many characters.
  static constexpr std::size_t kMaxValueLength = 2047;

  // The path is in program form (pathmap.h); the file need not exist yet.
  explicit IniFile(std::string program_path);
  // The same, telling by `clock` (which outlives the object) when the file's stamp has settled
  // (see Current): a test moves it by hand rather than wait for the system's.
  IniFile(std::string program_path, const Clock& clock);
  // A copy names the same file; it shares what was parsed, which it checks as its own.
  IniFile(const IniFile& other);
  IniFile& operator=(const IniFile& other);
  ~IniFile();

  const std::string& FileName() const { return path_; }

  // The value, or `fallback` when the file, section or key is absent. Blanks around the value
  // are dropped and one pair of matching quotes around it is removed.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
  // The value as ReadString reads it; nothing when the file, section or key is absent.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The value as Find reads it, though not cut to kMaxValueLength: for a value that UpdateString
  // keeps whole as it grows (a record of many items), which a cut read would show in part.
  std::optional<std::string> FindWhole(std::string_view section, std::string_view key) const;
  // The value as an integer (decimal, or hexadecimal after "$" or "0x"); `fallback` when absent
  // or not a number.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
  // Section names in file order, each once.
  std::vector<std::string> ReadSections() const;
  // Key names of a section in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // The keys of a section in file order, duplicates as they stand, each with its value as
  // ReadString reads it: one read of the file for a caller that looks up many of its keys.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

  // Creates the file, the section and the key as needed and replaces an existing value. A value
  // that would lose its surrounding blanks or quotes on reading is written in quotes, so that it
  // reads back as written. Raises Exception "Unable to write to <path>" when the file cannot be
  // written, and when a name or value cannot be stored on one line.
  // A `check`, when given, sees the whole file as it is under the lock before anything changes,
  // and raises to leave it as it was.
  using ContentCheck = std::function<void(const std::string& content)>;
  void WriteString(std::string_view section, std::string_view key, std::string_view value,
                   const ContentCheck& check = {});
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

  // Whether a key of this name can be stored and read back: not empty, on one line, without "=",
  // not beginning with "[" or ";", without blanks at either end.
  static bool CanStoreKey(std::string_view key);

  // The stored value as ReadString reads it, though not cut to kMaxValueLength; nothing when the
  // file, section or key is absent. Returns the value to store.
  using ValueChange = std::function<std::string(const std::optional<std::string>& current)>;
  // Stores what `change` makes of the value the file holds, reading and writing under the file's
  // lock: a value that several programs change in turn (a record of many items) keeps each one's
  // change when each merges its own into what it is given. Stores as WriteString does, and
  // raises as it does; the file is then left as it was. `check` as for WriteString.
  void UpdateString(std::string_view section, std::string_view key, const ValueChange& change,
                    const ContentCheck& check = {});

 private:
  struct Parsed;
  // The file as it stands now: the parse kept from an earlier call while the file's stamp is the
  // one it was read under, else a new read, which is kept once its stamp has settled by clock_.
  std::shared_ptr<const Parsed> Current() const;

  std::string path_;
  const Clock* clock_;
  // Calls on one const object may come from several threads.
  mutable std::mutex cache_mutex_;
  mutable std::shared_ptr<const Parsed> cache_;
};

}  // namespace platform
