// IsCoursePageUrl, IsCourseFile, CourseFilePath: what belongs to the course. Page commands
// make the program open files, start programs and run scripts, so only the course's own pages
// may send them, and a file name that a command hands over must stay inside the course: a page
// that names "..\..\" or an absolute path could otherwise make the program read or show any
// file of the learner's.
#include "app/options/course_files.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/course/string_fields.h"
#include "app/options/options.h"
#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"

namespace {

// A popup request beginning with this names a file of the temp folder.
constexpr std::string_view kTempPrefix = "##TEMP##";

// Where an absolute native path leads once every symbolic link in it is followed, a link to
// nothing included: a file made by that name is made where the link points, so a dangling link in
// a folder leads out of it as much as one whose target exists. Nothing when the links go round.
std::optional<std::filesystem::path> FollowLinks(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  constexpr int kMaxLinks = 40;  // as the system's own limit
  std::vector<fs::path> rest(path.begin(), path.end());
  std::reverse(rest.begin(), rest.end());
  fs::path resolved = "/";
  int links = 0;
  while (!rest.empty()) {
    const fs::path part = rest.back();
    rest.pop_back();
    if (part.empty() || part == "/" || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    const fs::path next = resolved / part;
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(next, error))) {
      resolved = next;
      continue;
    }
    if (++links > kMaxLinks) return std::nullopt;
    const fs::path target = fs::read_symlink(next, error);
    if (error) return std::nullopt;
    if (target.is_absolute()) resolved = "/";
    std::vector<fs::path> parts(target.begin(), target.end());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) rest.push_back(*it);
  }
  return resolved;
}

// The native full path, "." and ".." resolved, the letter case of existing components as on disk
// (course data may name its folders in another case) and symbolic links followed (a link inside a
// folder may lead anywhere), without a trailing separator.
std::string NativeFullPath(std::string_view program_path) {
  std::string native = platform::ToNativePath(platform::ExpandFileName(program_path));
  if (!native.empty() && native.front() == '/') {
    // Links that go round lead nowhere: no folder holds the path then.
    const std::optional<std::filesystem::path> resolved = FollowLinks(native);
    native = resolved ? resolved->string() : std::string();
  }
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

// A name that chooses its own place instead of one in the folder it is given for.
bool IsAbsoluteName(std::string_view name) {
  if (name.front() == '\\' || name.front() == '/') return true;
  const char first = name.front();
  return name.size() >= 2 && name[1] == ':' && ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'));
}

}  // namespace

std::vector<std::string> CourseFolders() {
  return {
      PhonVar.ProgramPath(""),
      platform::Utf16ToCp1251(PhonVar.RootPath(u"")),
      PhonVar.TextPath(""),
      PhonVar.NavigatePath(""),
      PhonVar.TopPath(""),
      platform::Utf16ToCp1251(PhonVar.BlankPath(u"")),
      platform::Utf16ToCp1251(PhonVar.MarkPath(u"")),
      PhonVar.WavePath(""),
  };
}

namespace {

// The native path of the document a "file:" URL addresses; empty for any other URL.
std::string FileUrlDocument(std::u16string_view url) {
  std::string text = platform::Utf16ToUtf8(url);
  constexpr std::string_view kScheme = "FILE:";
  if (UpperAscii(std::string_view(text).substr(0, kScheme.size())) != kScheme) return {};
  text.erase(0, kScheme.size());
  if (text.rfind("//", 0) == 0) {
    text.erase(0, 2);
    if (text.rfind("localhost/", 0) == 0) text.erase(0, 9);
  }
  // A file on another host is not the course's.
  if (text.empty() || text[0] != '/') return {};
  return text.substr(0, text.find_first_of("#?"));
}

// Both already native full paths.
bool IsInsideNativeFolder(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  if (folder == "/") return path.size() > 1;
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A NUL would end the name where the file calls see it, after the part that was checked.
bool HasNul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

}  // namespace

bool IsInsideFolder(std::string_view Path, std::string_view Folder) {
  if (Folder.empty() || HasNul(Path)) return false;
  return IsInsideNativeFolder(NativeFullPath(Path), NativeFullPath(Folder));
}

// Runs for every navigation of the panes: the path is mapped to its native form once.
bool IsCourseFile(std::string_view Path) {
  if (Path.empty() || HasNul(Path)) return false;
  const std::string path = NativeFullPath(Path);
  for (const std::string& folder : CourseFolders()) {
    if (!folder.empty() && IsInsideNativeFolder(path, NativeFullPath(folder))) return true;
  }
  return false;
}

bool IsCoursePageUrl(std::u16string_view URL) {
  const std::string document = FileUrlDocument(URL);
  return !document.empty() && IsCourseFile(platform::FromNativePath(document));
}

bool IsTempPageUrl(std::u16string_view URL) {
  const std::string document = FileUrlDocument(URL);
  return !document.empty() && IsInsideFolder(platform::FromNativePath(document), PhonVar.TempPath("", true));
}

std::optional<std::string> CourseFilePath(std::string_view Folder, std::string_view Name,
                                          const std::vector<std::string>& Within) {
  if (Name.empty() || IsAbsoluteName(Name) || HasNul(Name)) return std::nullopt;
  // An empty Folder is the current one, as for any relative path.
  const std::string path = platform::ExpandFileName(NormalDir(Folder) + TPhonVar::SlashToBackslash(Name));
  const std::string native = NativeFullPath(path);
  for (const std::string& folder : Within) {
    if (!folder.empty() && IsInsideNativeFolder(native, NativeFullPath(folder))) return path;
  }
  return std::nullopt;
}

std::optional<std::string> CourseFilePath(std::string_view Folder, std::string_view Name) {
  return CourseFilePath(Folder, Name, {std::string(Folder)});
}

std::string RefusedFileMessage(std::string_view Command, std::string_view Name) {
  return std::string(Command) + ": \"" + std::string(Name) + "\" is not a file of the course";
}

bool IsTempPopupRequest(std::string_view Request) { return Request.substr(0, kTempPrefix.size()) == kTempPrefix; }

std::string PopupFilePath(std::string_view Folder, std::string_view Request) {
  const std::string file = ExtractField(Request, ",", 1);
  const std::optional<std::string> path =
      IsTempPopupRequest(Request)
          ? CourseFilePath(PhonVar.TempPath("", false), std::string_view(file).substr(kTempPrefix.size()))
          : CourseFilePath(Folder, file, CourseFolders());
  return path.value_or(std::string());
}
