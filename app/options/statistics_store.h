#pragma once
// TStatStore: the learners' results in one INI file, a value per exercise page in the section
// of its exercise kind.
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/inifile.h"

class TStatStore {
 public:
  // `text_folder` is the full path of the course's text folder, where page files have keys;
  // `locate_file` tells where the statistics file is at the moment of each read or write, as a
  // file may appear in another place while the program runs.
  // `check_write`, when given, is asked about the file before each write and raises to refuse it.
  TStatStore(std::string text_folder, std::function<std::string()> locate_file,
             std::function<void(const std::string& File)> check_write = nullptr);

  // The page file's path below the text folder, upper case, up to its first "."; empty for a file
  // elsewhere, or one whose key the file cannot hold, which has no statistics.
  std::string StatKey(std::string_view PageFile) const;
  // Reads and writes touch no file for an empty key. A value that cannot be written raises the
  // INI file's error.
  std::string ReadStat(std::string_view PageFile, std::string_view Section) const;
  void WriteStat(std::string_view PageFile, std::string_view Section, std::string_view Value) const;
  std::string ReadStatRaw(std::string_view Key, std::string_view Section) const;
  void WriteStatRaw(std::string_view Key, std::string_view Section, std::string_view Value) const;
  // Stores what `Change` makes of the stored value, read and written under the file's lock, so
  // that copies of the program that change one record in turn keep each other's items.
  void UpdateStat(std::string_view PageFile, std::string_view Section,
                  const platform::IniFile::ValueChange& Change) const;
  void UpdateStatRaw(std::string_view Key, std::string_view Section,
                     const platform::IniFile::ValueChange& Change) const;
  std::string ReadGrammaticsStat(std::string_view PageFile) const;
  void WriteGrammaticsStat(std::string_view PageFile, std::string_view Value) const;
  std::string ReadAudiEx1Stat(std::string_view PageFile) const;
  void WriteAudiEx1Stat(std::string_view PageFile, std::string_view Value) const;
  std::string ReadPhonStat(std::string_view Key) const;
  void WritePhonStat(std::string_view Key, std::string_view Value) const;
  void UpdatePhonStat(std::string_view Key, const platform::IniFile::ValueChange& Change) const;

 private:
  std::string text_folder_;
  std::function<std::string()> locate_file_;
  std::function<void(const std::string& File)> check_write_;

  std::string WritableFile() const;
  static platform::IniFile::ContentCheck OnlyStatistics(const std::string& path);
};
