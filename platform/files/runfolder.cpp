// RunFolder. The sweep of abandoned folders and the making of a new one happen under one lock of
// the parent folder, so a starting copy never takes another's folder for abandoned in the moment
// between its making and its lock.
#include "platform/files/runfolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files/filelock.h"
#include "platform/files/sysinfo.h"
#include "platform/files/textcodec.h"

namespace platform {
namespace {

constexpr char kPrefix[] = "run-";
// The file in a run folder whose lock says that its copy runs.
constexpr char kHeldFile[] = ".held";
// The data path whose lock guards the sweep and the making (the lock file is ".runs.lock").
constexpr char kGuard[] = ".runs";

[[noreturn]] void Refuse(const std::string& folder, const std::string& why) {
  throw ETempFolderError("Cannot use the temporary folder " + Utf8ToCp1251(folder) + ": " + why);
}

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Whether the copy that made the run folder has ended: its lock can be had, or it never got to
// take one.
bool Abandoned(const std::filesystem::path& folder) {
  const int fd = ::open((folder / kHeldFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

int RemoveAbandonedHeld(const std::string& parent) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(parent, error);
  if (error) return 0;
  std::vector<fs::path> abandoned;
  for (const auto& entry : entries) {
    std::error_code ignored;
    if (!entry.path().filename().string().starts_with(kPrefix) || entry.is_symlink(ignored) ||
        !entry.is_directory(ignored)) {
      continue;
    }
    if (Abandoned(entry.path())) abandoned.push_back(entry.path());
  }
  int removed = 0;
  for (const auto& folder : abandoned) {
    std::error_code ignored;
    if (fs::remove_all(folder, ignored) > 0) ++removed;
  }
  return removed;
}

}  // namespace

RunFolder::RunFolder(const std::string& parent) : parent_(WithoutTrailingSlash(parent)), owner_(::getpid()) {
  try {
    const FileLock guard(parent_ + "/" + kGuard);
    RemoveAbandonedHeld(parent_);
    std::string pattern = parent_ + "/" + kPrefix + std::to_string(owner_) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Refuse(parent_, std::strerror(errno));
    path_ = pattern;
    held_ = ::open((path_ + "/" + kHeldFile).c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (held_ < 0 || ::flock(held_, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      if (held_ >= 0) ::close(held_);
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
      Refuse(path_, std::strerror(code));
    }
  } catch (const FileLockError& error) {
    Refuse(parent_, error.Reason());
  }
}

RunFolder::~RunFolder() {
  // A child process made by fork shares the object but not the folder's ownership.
  if (::getpid() == owner_) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ::close(held_);
}

int RunFolder::RemoveAbandoned(const std::string& parent) {
  const std::string folder = WithoutTrailingSlash(parent);
  try {
    const FileLock guard(folder + "/" + kGuard);
    return RemoveAbandonedHeld(folder);
  } catch (const FileLockError&) {
    return 0;
  }
}

}  // namespace platform
