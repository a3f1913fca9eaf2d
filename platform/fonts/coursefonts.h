#pragma once
// CourseFonts: course fonts installed for one run. A font file is copied into a private fonts
// folder of the run and registered with fontconfig in this process; a fontconfig file that adds
// the folder to the user's usual configuration is named in FONTCONFIG_FILE, so that processes
// started later (the browser's web process) see the fonts too. The folder and the setting go
// away with the last font or with the object.
#include <map>
#include <string>

namespace platform {

class CourseFonts {
 public:
  // `run_folder` (program form) is created on the first Add and removed at the end.
  explicit CourseFonts(std::string run_folder);
  ~CourseFonts();
  CourseFonts(const CourseFonts&) = delete;
  CourseFonts& operator=(const CourseFonts&) = delete;

  // True when the file holds at least one font that fontconfig took; false when it is missing
  // or no font. Adding a file twice adds it once.
  bool Add(const std::string& program_path);
  // True when the file had been added and is now removed.
  bool Remove(const std::string& program_path);

  const std::string& Folder() const { return folder_; }

 private:
  void WriteConfig();
  void ReloadAppFonts();
  void Clear();

  std::string folder_;       // native, no trailing "/"
  std::string config_file_;  // native; empty while no font is installed
  std::string base_config_;  // the configuration the run's one includes
  bool created_folder_ = false;
  bool had_previous_setting_ = false;
  std::string previous_setting_;
  std::map<std::string, std::string> copies_;  // source (native) -> copy (native)
};

}  // namespace platform
