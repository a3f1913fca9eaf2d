// FileLock, UpdateFileContent, RemoveAbandonedReplacements. flock locks belong to an open file
// description, so each holder opens the lock file itself: two threads of one process exclude one
// another as two processes do, and a process that dies (even by kill -9) lets go of its lock.
#include "platform/files/filelock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files/atomicfile.h"
#include "platform/files/stoprequest.h"

namespace platform {
namespace {

// How long a program asked to end still waits for a lock: a copy that runs holds one for a few
// milliseconds, and the writes on the way out (the settings put back, a learner's last marks)
// should still arrive; a stopped copy's lock is given up on before the request goes unanswered.
constexpr std::chrono::milliseconds kWaitOnceAskedToEnd{1000};

// A link is followed to the file it names: the lock and the replacements are its target's.
std::string DataFileOf(const std::string& native_path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_symlink(fs::symlink_status(native_path, error))) return native_path;
  const fs::path target = fs::weakly_canonical(native_path, error);
  return error ? native_path : target.string();
}

// A wait for a lock that another holder keeps. A thread of its own blocks in flock on the
// holder's descriptor and writes a byte into a pipe when flock returns; the holder polls that pipe
// and the process's stop request, with a time limit. A wait given up leaves the thread the
// descriptor: when the lock comes free it is had and let go at once.
struct LockWait {
  LockWait() = default;
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;
  ~LockWait() {
    for (const int end : ended) {
      if (end >= 0) ::close(end);
    }
  }

  std::mutex mutex;
  int fd = -1;
  int ended[2] = {-1, -1};  // the pipe the thread writes to once its flock returned
  bool done = false;        // the thread's flock returned
  int error = 0;            // its error; 0 when the lock was had
  bool abandoned = false;   // the holder gave up waiting
};

void WaitForLock(const std::shared_ptr<LockWait>& wait) {
  int error = 0;
  while (::flock(wait->fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  const std::lock_guard lock(wait->mutex);
  if (wait->abandoned) {
    ::close(wait->fd);
    return;
  }
  wait->error = error;
  wait->done = true;
  (void)!::write(wait->ended[1], "x", 1);
}

// Waits until the thread's flock returned; false when `wait_limit` passed first, or once the
// process was asked to end (`stopped` then tells so) and the lock did not come within
// kWaitOnceAskedToEnd: the descriptor `stop` becomes readable with that request.
bool AwaitLock(LockWait& wait, int stop, std::chrono::milliseconds wait_limit, bool& stopped) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point give_up = Clock::now() + wait_limit;
  pollfd watched[] = {{wait.ended[0], POLLIN, 0}, {stop, POLLIN, 0}};
  for (;;) {
    if (!stopped && StopRequested()) {
      stopped = true;
      give_up = std::min(give_up, Clock::now() + kWaitOnceAskedToEnd);
      watched[1].fd = -1;  // it stays readable: poll leaves it out from now on
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - Clock::now());
    if (left.count() <= 0) return false;
    const int timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
    const int ready = ::poll(watched, std::size(watched), timeout);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && watched[0].revents != 0) return true;
  }
}

// The data files whose lock a wait gave up on once the process was asked to end: their holder
// kept the lock through that wait's grace, so it is stopped, and will not let go while this
// process ends. A later wait for the same lock gives up at once, or every write still to come on
// the way out (handlers that the request unwinds, each writing its statistics) would wait its
// own grace in turn, and the program would take seconds per write to end.
std::mutex given_up_mutex;
std::set<std::string> given_up_once_asked_to_end;

bool GivenUpOnceAskedToEnd(const std::string& data_path) {
  const std::lock_guard hold(given_up_mutex);
  return given_up_once_asked_to_end.contains(data_path);
}

void NoteGivenUpOnceAskedToEnd(const std::string& data_path) {
  const std::lock_guard hold(given_up_mutex);
  given_up_once_asked_to_end.insert(data_path);
}

// Whether the process may still be writing: only one the system does not know has surely ended.
bool ProcessMayRun(pid_t process) { return ::kill(process, 0) == 0 || errno != ESRCH; }

// The replacements beside the data file whose writers have ended.
std::vector<std::filesystem::path> AbandonedReplacements(const std::string& data_path) {
  namespace fs = std::filesystem;
  const fs::path path(data_path);
  const std::string name = path.filename().string();
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::vector<fs::path> found;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return found;
  for (const auto& entry : entries) {
    const std::optional<pid_t> writer = ReplacementWriter(entry.path().filename().string(), name);
    // This process's own replacements are never abandoned while it runs.
    if (!writer || *writer == ::getpid() || ProcessMayRun(*writer)) continue;
    std::error_code ignored;
    if (entry.is_regular_file(ignored)) found.push_back(entry.path());
  }
  return found;
}

int RemoveAbandonedHeld(const std::string& data_path) {
  int removed = 0;
  for (const auto& part : AbandonedReplacements(data_path)) {
    std::error_code ignored;
    if (std::filesystem::remove(part, ignored)) ++removed;
  }
  return removed;
}

// Each data file is tidied once per process: abandoned replacements only come from runs that
// have ended, and a directory listing at every change would cost for nothing.
void RemoveAbandonedOnce(const std::string& data_path) {
  static std::mutex mutex;
  static std::set<std::string> tidied;
  {
    const std::lock_guard<std::mutex> hold(mutex);
    if (!tidied.insert(data_path).second) return;
  }
  RemoveAbandonedHeld(data_path);
}

// The whole file; nothing when it does not exist. Any other failure to read raises.
std::optional<std::string> ReadExisting(const std::string& native_path) {
  std::optional<std::string> content = ReadWholeFile(native_path);
  if (!content && errno != ENOENT) {
    const int code = errno;
    throw FileReplaceError("Cannot read file " + native_path + ": " + std::strerror(code), code);
  }
  return content;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& native_path) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer that may never come; what is
  // opened is then asked what it is, so that nothing else comes between the look and the read.
  const int fd = ::open(native_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const auto fail = [fd](int error) -> std::optional<std::string> {
    ::close(fd);
    errno = error;
    return std::nullopt;
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail(errno);
  if (S_ISDIR(status.st_mode)) return fail(EISDIR);
  // A device such as /dev/zero, a pipe or a socket may never end.
  if (!S_ISREG(status.st_mode)) return fail(EINVAL);
  if (status.st_size > static_cast<off_t>(kMaxWholeFileSize)) return fail(EFBIG);
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t step = ::read(fd, buffer, sizeof buffer);
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) return fail(errno);
    if (step == 0) break;
    content.append(buffer, static_cast<std::size_t>(step));
    // A file that another writer keeps extending.
    if (content.size() > kMaxWholeFileSize) return fail(EFBIG);
  }
  ::close(fd);
  return content;
}

std::string LargerThanWholeFileLimit() { return "larger than " + std::to_string(kMaxWholeFileSize >> 20) + " MB"; }

std::string FileLockError::Reason() const {
  if (code_ == EWOULDBLOCK) return "another copy of the program keeps it locked";
  return std::strerror(code_);
}

FileLock::FileLock(const std::string& native_data_path, std::chrono::milliseconds wait_limit)
    : data_path_(DataFileOf(native_data_path)) {
  const std::string lock_path = data_path_ + ".lock";
  // Read access is all that flock needs, so a lock file made by another user of a shared folder
  // serves too; a link in its place is not followed, so it cannot make a file elsewhere.
  fd_ = ::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    const int code = errno;
    throw FileLockError("Cannot lock file " + data_path_ + ": " + std::strerror(code), code);
  }
  int code = 0;
  do {
    code = ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  } while (code == EINTR);
  if (code == 0) return;
  if (code == EWOULDBLOCK && StopRequested() && GivenUpOnceAskedToEnd(data_path_)) code = ECANCELED;
  if (code == EWOULDBLOCK && wait_limit.count() > 0) {
    // flock has no time limit of its own and is not woken by a request to end: a thread blocks in
    // it, and this one polls for that thread's end and for the request, with the limit.
    auto wait = std::make_shared<LockWait>();
    const int stop = StopRequestDescriptor();
    if (stop < 0 || ::pipe2(wait->ended, O_CLOEXEC) != 0) {
      code = errno;
    } else {
      wait->fd = fd_;
      std::thread(WaitForLock, wait).detach();
      bool stopped = false;
      const bool ended = AwaitLock(*wait, stop, wait_limit, stopped);
      const std::lock_guard lock(wait->mutex);
      if (!ended && !wait->done) {
        // The thread keeps the descriptor, and closes it once the lock comes to it.
        wait->abandoned = true;
        fd_ = -1;
        code = stopped ? ECANCELED : EWOULDBLOCK;
        if (stopped) NoteGivenUpOnceAskedToEnd(data_path_);
        throw FileLockError("Cannot lock file " + data_path_ + ": " + std::strerror(code), code);
      }
      code = wait->error;
      if (code == 0) return;
    }
  }
  ::close(fd_);
  fd_ = -1;
  throw FileLockError("Cannot lock file " + data_path_ + ": " + std::strerror(code), code);
}

FileLock::~FileLock() {
  // Closing the descriptor releases the lock.
  if (fd_ >= 0) ::close(fd_);
}

void UpdateFileContent(const std::string& native_path, const FileChange& change, mode_t new_file_mode) {
  const FileLock lock(native_path);
  RemoveAbandonedOnce(lock.DataPath());
  const std::optional<std::string> current = ReadExisting(lock.DataPath());
  ReplaceFileContent(lock.DataPath(), change(current), new_file_mode);
}

int RemoveAbandonedReplacements(const std::string& native_data_path) {
  // A folder without any leaves no lock file behind.
  if (AbandonedReplacements(DataFileOf(native_data_path)).empty()) return 0;
  try {
    const FileLock lock(native_data_path);
    return RemoveAbandonedHeld(lock.DataPath());
  } catch (const FileLockError&) {
    return 0;
  }
}

}  // namespace platform
