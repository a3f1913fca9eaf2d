// ProgramFilePath, ComputerName, UserName, SystemTempFolder, EnsurePrivateFolder: what the system
// tells of the program and its user.
#include "platform/files/sysinfo.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files/pathmap.h"
#include "platform/files/textcodec.h"

namespace platform {
namespace {

std::string Reason(int error_number) { return std::strerror(error_number); }

[[noreturn]] void Refuse(const std::string& native_folder, const std::string& why) {
  throw ETempFolderError("Cannot use the temporary folder " + Utf8ToCp1251(native_folder) + ": " + why);
}

// Makes `native` a folder of this user's that nobody else can enter.
void MakePrivate(const std::string& native) {
  // An entry that already exists is not taken on trust; the checks below decide whether it is a
  // folder of this user's.
  if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) Refuse(native, Reason(errno));
  struct stat info {};
  // lstat does not follow a symbolic link, so a link at this name shows as a non-folder and is
  // refused.
  if (::lstat(native.c_str(), &info) != 0) Refuse(native, Reason(errno));
  if (!S_ISDIR(info.st_mode)) Refuse(native, "it is not a folder");
  if (info.st_uid != ::geteuid()) Refuse(native, "it belongs to another user");
  // Permissions are tightened only when group or others hold a bit, so 0700 and 0500 are left as
  // they are.
  if ((info.st_mode & 077) != 0 && ::chmod(native.c_str(), 0700) != 0) Refuse(native, Reason(errno));
}

}  // namespace

std::string ProgramFilePath() {
  std::error_code error;
  // On Linux this link names the running executable; when it cannot be read the result is an empty
  // string.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : FromNativePath(path.string());
}

std::optional<std::string> ComputerName() {
  char name[256] = {};
  // The buffer starts zeroed and one byte is held back, so the name stays terminated even when
  // gethostname truncates it.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
  return Utf8ToCp1251(name);
}

std::optional<std::string> UserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when there is no fixed limit; 16384 bytes is then used.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return Utf8ToCp1251(found->pw_name);
  }
  // $USER is consulted only when no password entry names the effective user.
  if (const char* user = std::getenv("USER"); user != nullptr && user[0] != '\0') return Utf8ToCp1251(user);
  return std::nullopt;
}

std::string SystemTempFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = (tmpdir != nullptr && tmpdir[0] != '\0') ? tmpdir : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // One folder per effective user id under the base, so users who share /tmp each get their own.
  const std::string own = base + "/rusqor-" + std::to_string(::geteuid());
  MakePrivate(own);
  return FromNativePath(own) + "\\";
}

void EnsurePrivateFolder(const std::string& program_path) {
  std::string native = ToNativePath(program_path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // A lone "/" survives the trimming, so only an empty mapped path reaches this refusal.
  if (native.empty()) Refuse(native, "no folder name");
  // Only a folder is required here; unlike MakePrivate, owner and mode are not checked.
  if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) Refuse(native, Reason(errno));
  std::error_code error;
  if (!std::filesystem::is_directory(native, error)) Refuse(native, "it is not a folder");
}

}  // namespace platform
