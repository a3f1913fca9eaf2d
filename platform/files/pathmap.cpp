// ToNativePath, MapNativePath, FromNativePath and the file-name routines: program paths to native
// ones and back, with the letter-case fallback.
#include "platform/files/pathmap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/files/textcodec.h"

namespace platform {
namespace {

// Used only for the trailing-separator check in ExpandFileName, which converts every "/" to "\"
// first.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Only an ASCII letter followed by ":" counts as a drive, so a path whose second byte is ":" after
// a Cyrillic letter is not taken as one.
bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// lstat does not follow links, so a symbolic link whose target is missing still counts as existing
// and keeps its spelling in ToNativePath.
bool Exists(const std::string& native) {
  struct stat info {};
  return ::lstat(native.c_str(), &info) == 0;
}

// Both sides are compared as upper-cased Windows-1251, so Cyrillic names match across letter case
// as Latin ones do.
std::string CaseKey(std::string_view utf8_name) { return UpperCase1251(Utf8ToCp1251(utf8_name)); }

// The entry of `folder` whose name equals `name` but for letter case; the smallest such name
// when there are several, so that the choice does not depend on the directory's order.
std::optional<std::string> FindInAnyCase(const std::string& folder, const std::string& name) {
  // An empty folder means the first component of a relative path, searched in the current
  // directory; a folder that cannot be listed gives nothing, and the caller keeps the given
  // spelling.
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  if (error) return std::nullopt;
  const std::string wanted = CaseKey(name);
  std::optional<std::string> best;
  for (const auto& entry : entries) {
    std::string candidate = entry.path().filename().string();
    // Byte order decides between names: with "Data" and "DATA" both present, "DATA" wins because
    // 'A' (0x41) sorts before 'a' (0x61).
    if (CaseKey(candidate) == wanted && (!best || candidate < *best)) best = std::move(candidate);
  }
  return best;
}

}  // namespace

std::string FromNativePath(std::string_view native_path) {
  std::string path = Utf8ToCp1251(native_path);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string MapNativePath(std::string_view program_path) {
  std::string path = Cp1251ToUtf8(program_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string ToNativePath(std::string_view program_path) {
  const std::string direct = MapNativePath(program_path);
  // When the path exists exactly as given, one lstat is the whole cost; an empty path stays empty.
  if (direct.empty() || Exists(direct)) return direct;

  // Only an absolute path keeps its leading "/"; a relative one builds on "", which FindInAnyCase
  // reads as the current directory.
  std::string resolved = direct.front() == '/' ? "/" : "";
  std::size_t start = 0;
  bool matching = true;
  while (start < direct.size()) {
    std::size_t end = direct.find('/', start);
    if (end == std::string::npos) end = direct.size();
    const std::string component = direct.substr(start, end - start);
    start = end + 1;
    // Empty components from repeated or trailing separators are dropped, so "a//b" resolves as
    // "a/b".
    if (component.empty()) continue;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    // "." and ".." are kept as written because a directory listing never holds them as entries to
    // match.
    if (matching && component != "." && component != ".." && !Exists(resolved + component)) {
      if (auto found = FindInAnyCase(resolved, component)) {
        resolved += *found;
        continue;
      }
      // From here on each component keeps its spelling: under a missing "New", "\New\Sub\a.ini"
      // stays "/New/Sub/a.ini", so creating it uses the given names.
      matching = false;  // nothing below a missing folder can exist
    }
    resolved += component;
  }
  // The loop drops the trailing separator, so it is put back: "\Data\" gives "/Data/" or "/DATA/".
  if (direct.back() == '/' && (resolved.empty() || resolved.back() != '/')) resolved += '/';
  return resolved;
}

std::string CurrentDir() {
  std::error_code error;
  const auto current = std::filesystem::current_path(error);
  // A failing current-directory query falls back to the root.
  if (error) return "\\";
  std::string dir = FromNativePath(current.string());
  // The trailing backslash lets ExpandFileName append a relative path directly.
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

std::string ExpandFileName(std::string_view program_path) {
  std::string path(program_path);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::string root;
  std::string rest;
  if (HasDrive(path)) {
    // "C:foo" is read as "C:\foo": a drive path without a backslash is still rooted at its drive.
    root = path.substr(0, 2) + "\\";
    rest = path.substr(2);
  } else if (!path.empty() && path.front() == '\\') {
    root = "\\";
    rest = path;
  } else {
    const std::string current = CurrentDir();
    root = "\\";
    // CurrentDir already begins with "\", so the root here is the same and its own leading
    // separator yields an empty, skipped part.
    rest = current + path;
  }
  // Recorded before splitting, since the parts lose the final separator.
  const bool trailing = !rest.empty() && IsSeparator(rest.back());

  std::vector<std::string> parts;
  std::size_t start = 0;
  // The "<=" reads the last part after the final separator; at start == size it is empty and
  // skipped.
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." above the root is dropped: "\..\a" gives "\a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string full = root;
  // Example: "\a\.\b\..\c\" leaves parts a and c, giving "\a\c", then "\a\c\" for the trailing
  // separator.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) full += '\\';
    full += parts[i];
  }
  // With no parts, full is just the root, which already ends in "\".
  if (trailing && full.back() != '\\') full += '\\';
  return full;
}

std::string ExtractFilePath(std::string_view program_path) {
  // ":" counts as a separator, so "C:x" gives "C:".
  const auto slash = program_path.find_last_of("\\/:");
  return slash == std::string_view::npos ? std::string() : std::string(program_path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view program_path) {
  const auto slash = program_path.find_last_of("\\/:");
  return std::string(slash == std::string_view::npos ? program_path : program_path.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view program_path) {
  // Separators are searched too, so a dot in a folder name is ignored: "a.b\c" gives no extension.
  const auto dot = program_path.find_last_of(".\\/:");
  if (dot == std::string_view::npos || program_path[dot] != '.') return {};
  return std::string(program_path.substr(dot));
}

std::string ChangeFileExt(std::string_view program_path, std::string_view extension) {
  const auto dot = program_path.find_last_of(".\\/:");
  // "x.txt" with ".ini" gives "x.ini"; "a.b\c" gives "a.b\c.ini". The extension is passed with its
  // dot.
  const std::size_t stem = (dot == std::string_view::npos || program_path[dot] != '.') ? program_path.size() : dot;
  return std::string(program_path.substr(0, stem)) + std::string(extension);
}

bool FileExists(std::string_view program_path) {
  if (program_path.empty()) return false;
  std::error_code error;
  // is_regular_file follows links; any error reads as false.
  return std::filesystem::is_regular_file(ToNativePath(program_path), error);
}

bool DirectoryExists(std::string_view program_path) {
  if (program_path.empty()) return false;
  std::error_code error;
  return std::filesystem::is_directory(ToNativePath(program_path), error);
}

bool CreateDir(std::string_view program_path, mode_t mode) {
  std::string native = ToNativePath(program_path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // Trimming stops at one character, so "/" stays; an empty path fails with ENOENT without calling
  // mkdir.
  if (native.empty()) {
    errno = ENOENT;
    return false;
  }
  // Only the last level is made; a missing parent makes mkdir fail.
  return ::mkdir(native.c_str(), mode) == 0;
}

bool DeleteFile(std::string_view program_path) {
  if (program_path.empty()) return false;
  // unlink removes files, not folders.
  return ::unlink(ToNativePath(program_path).c_str()) == 0;
}

}  // namespace platform
