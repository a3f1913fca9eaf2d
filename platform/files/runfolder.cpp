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
#include <string_view>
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

// Whether a name is one that RunFolder gives its folders: "run-", the process, "-" and the six
// characters mkdtemp chose. The parent may be any folder the course names for its temp files, and
// a folder of the user's that merely begins "run-" is not the program's to remove.
bool IsRunFolderName(std::string_view name) {
  constexpr std::size_t kUnique = 6;
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(std::string_view(kPrefix).size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != kUnique) return false;
  const auto all_of = [](std::string_view text, const char* allowed) {
    return text.find_first_not_of(allowed) == std::string_view::npos;
  };
  return all_of(name.substr(0, dash), "0123456789") &&
         all_of(name.substr(dash + 1), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

enum class Leftover { Running, Ended, NeverHeld };

// Whether the copy that made the run folder has ended (its lock can be had), never got to take
// its lock (no lock file), or may still run.
Leftover StateOf(const std::filesystem::path& folder) {
  const int fd = ::open((folder / kHeldFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Leftover::NeverHeld : Leftover::Running;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free ? Leftover::Ended : Leftover::Running;
}

// The run folders in `parent` (folders of the program's naming, not links), with their state;
// `visit` returns false to stop.
template <typename Visit>
void ForEachRunFolder(const std::string& parent, Visit visit) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::directory_iterator entries(parent, error);
  if (error) return;
  for (const auto& entry : entries) {
    std::error_code ignored;
    if (!IsRunFolderName(entry.path().filename().string()) || entry.is_symlink(ignored) ||
        !entry.is_directory(ignored)) {
      continue;
    }
    if (!visit(entry.path(), StateOf(entry.path()))) return;
  }
}

int RemoveAbandonedHeld(const std::string& parent) {
  namespace fs = std::filesystem;
  std::vector<fs::path> ended;
  std::vector<fs::path> never_held;
  ForEachRunFolder(parent, [&](const fs::path& folder, Leftover state) {
    if (state == Leftover::Ended) ended.push_back(folder);
    if (state == Leftover::NeverHeld) never_held.push_back(folder);
    return true;
  });
  int removed = 0;
  for (const auto& folder : ended) {
    std::error_code ignored;
    if (fs::remove_all(folder, ignored) > 0) ++removed;
  }
  // A copy that ended before it held its folder had written nothing there yet: only an empty
  // folder is its, one with files in it is someone else's.
  for (const auto& folder : never_held) {
    std::error_code ignored;
    if (fs::remove(folder, ignored)) ++removed;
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

bool RunFolder::OthersRun() const {
  try {
    const FileLock guard(parent_ + "/" + kGuard);
    bool others = false;
    ForEachRunFolder(parent_, [&](const std::filesystem::path& folder, Leftover state) {
      // This copy's own folder shows as running too: its lock is held by another descriptor.
      others = folder != std::filesystem::path(path_) && state == Leftover::Running;
      return !others;
    });
    return others;
  } catch (const FileLockError&) {
    return true;
  }
}

}  // namespace platform
