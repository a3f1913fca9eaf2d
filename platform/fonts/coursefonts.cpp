// CourseFonts: course fonts copied into the run's folder and registered with fontconfig.
#include "platform/fonts/coursefonts.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/files/pathmap.h"

namespace platform {
namespace {

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

const FcChar8* FcText(const std::string& text) { return reinterpret_cast<const FcChar8*>(text.c_str()); }

}  // namespace

CourseFonts::CourseFonts(std::string run_folder) : folder_(MapNativePath(run_folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

CourseFonts::~CourseFonts() { Clear(); }

bool CourseFonts::Add(const std::string& program_path) {
  const std::string source = ToNativePath(program_path);
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return false;
  if (copies_.count(source) != 0) return true;
  FcInit();

  if (copies_.empty() && !created_folder_) {
    if (::mkdir(folder_.c_str(), 0700) == 0) {
      created_folder_ = true;
    } else if (errno != EEXIST) {
      return false;
    }
  }
  // Two course files of one name from different folders must not overwrite each other.
  std::string copy =
      folder_ + "/" + std::to_string(copies_.size()) + "-" + std::filesystem::path(source).filename().string();
  if (!std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, error)) {
    return false;
  }
  if (!FcConfigAppFontAddFile(nullptr, FcText(copy))) {
    std::filesystem::remove(copy, error);
    return false;
  }
  copies_[source] = copy;
  WriteConfig();
  return true;
}

bool CourseFonts::Remove(const std::string& program_path) {
  const auto found = copies_.find(ToNativePath(program_path));
  if (found == copies_.end()) return false;
  std::error_code error;
  std::filesystem::remove(found->second, error);
  copies_.erase(found);
  if (copies_.empty()) {
    Clear();
  } else {
    ReloadAppFonts();
  }
  return true;
}

// The configuration names the fonts folder, not the fonts in it, so it is written once per run.
void CourseFonts::WriteConfig() {
  if (!config_file_.empty()) return;
  // The run's configuration includes whatever the user's processes would load otherwise.
  FcChar8* usual = FcConfigFilename(nullptr);
  base_config_ = usual != nullptr ? reinterpret_cast<const char*>(usual) : "/etc/fonts/fonts.conf";
  if (usual != nullptr) FcStrFree(usual);
  const char* previous = std::getenv("FONTCONFIG_FILE");
  had_previous_setting_ = previous != nullptr;
  previous_setting_ = previous != nullptr ? previous : "";
  config_file_ = folder_ + "/fonts.conf";
  std::ofstream config(config_file_, std::ios::trunc);
  config << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
         << "  <include ignore_missing=\"yes\">" << XmlEscaped(base_config_) << "</include>\n"
         << "  <dir>" << XmlEscaped(folder_) << "</dir>\n</fontconfig>\n";
  config.close();
  ::setenv("FONTCONFIG_FILE", config_file_.c_str(), 1);
}

void CourseFonts::ReloadAppFonts() {
  // fontconfig forgets application fonts only all at once.
  FcConfigAppFontClear(nullptr);
  for (const auto& [source, copy] : copies_) FcConfigAppFontAddFile(nullptr, FcText(copy));
}

void CourseFonts::Clear() {
  std::error_code error;
  if (!copies_.empty() || !config_file_.empty()) {
    for (const auto& [source, copy] : copies_) std::filesystem::remove(copy, error);
    copies_.clear();
    ReloadAppFonts();
  }
  if (!config_file_.empty()) {
    std::filesystem::remove(config_file_, error);
    if (had_previous_setting_) {
      ::setenv("FONTCONFIG_FILE", previous_setting_.c_str(), 1);
    } else {
      ::unsetenv("FONTCONFIG_FILE");
    }
    config_file_.clear();
  }
  // A folder that was there before the run is left, without the files the run put in it.
  if (created_folder_) {
    std::filesystem::remove_all(folder_, error);
    created_folder_ = false;
  }
}

}  // namespace platform
