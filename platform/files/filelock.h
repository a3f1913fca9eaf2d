#pragma once
// FileLock, UpdateFileContent, RemoveAbandonedReplacements: changing a shared data file without
// losing a write. Copies of the program on one user (and threads of one copy) read, change and
// replace the same statistics and user files; each change holds an advisory lock (flock) on a
// lock file of its own beside the data file ("<name>.lock"), so that the data file itself can
// still be replaced by a rename while the lock is held, and readers never wait.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/files/exception.h"

namespace platform {

// The lock file cannot be made or locked; Code() is the system's error number.
class FileLockError : public Exception {
 public:
  FileLockError(const std::string& message, int code) : Exception(message), code_(code) {}
  int Code() const { return code_; }
  // Why, in words for the user: for EWOULDBLOCK, that another copy of the program keeps the file
  // (the system's own text for it, "Resource temporarily unavailable", tells a learner nothing);
  // the system's text for any other code.
  std::string Reason() const;

 private:
  int code_;
};

class FileLock {
 public:
  // How long a holder waits for the lock at most. A copy that holds it only reads and replaces
  // one small file, so a longer wait means that copy is stopped (Ctrl+Z, a debugger); waiting on
  // would freeze this copy's windows with it.
  static constexpr std::chrono::milliseconds kDefaultWaitLimit{10000};

  // Waits until this holder alone has the lock of the data file at the native path (a link's
  // target when it is a symbolic link). The lock file is made when missing. Raises FileLockError
  // with the code EWOULDBLOCK when another holder keeps the lock past `wait_limit`, and with the
  // code ECANCELED when the process is asked to end (stoprequest.h) and another holder keeps the
  // lock a second beyond: the main loop, which answers that request, does not run while this waits.
  // Once a wait gave up so, a later one for the same lock gives up at once while it is still kept.
  explicit FileLock(const std::string& native_data_path, std::chrono::milliseconds wait_limit = kDefaultWaitLimit);
  // Releases the lock; the lock file stays for the next holder.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // The data file the lock guards (a link's target).
  const std::string& DataPath() const { return data_path_; }

 private:
  std::string data_path_;
  int fd_ = -1;
};

// The largest file ReadWholeFile takes. The files read whole are settings, statistics and user
// files, a course's lists, its XML documents (the options, an XML sound base) and its about text,
// which stay far below it; a larger one (a sparse file claiming gigabytes) would take all the
// memory, once for every value read from it.
inline constexpr std::size_t kMaxWholeFileSize = 64 * 1024 * 1024;

// The whole file at the native path; nothing when it cannot be read, and errno tells why
// (ENOENT: it does not exist; EISDIR: a folder; EINVAL: no regular file, such as a named pipe or
// a device, which may never end; EFBIG: larger than kMaxWholeFileSize). A named pipe is never
// waited for.
std::optional<std::string> ReadWholeFile(const std::string& native_path);
// Why a file larger than kMaxWholeFileSize is refused, as messages tell it: "larger than 64 MB".
std::string LargerThanWholeFileLimit();

// The current contents of a file, or nothing when it does not exist.
using FileChange = std::function<std::string(const std::optional<std::string>& current)>;

// Reads the file at the native path, lets `change` make its new contents and replaces the file
// with them atomically (atomicfile.h), all under the file's FileLock, so that changes made at
// once by several processes or threads all arrive. Raises FileReplaceError when the file exists
// but cannot be read, or cannot be written, and FileLockError when it cannot be locked; the file
// is then left as it was. Replacements that a writer which no longer runs left unfinished
// beside the file are removed on the first change of the file in this process.
void UpdateFileContent(const std::string& native_path, const FileChange& change, mode_t new_file_mode = 0666);

// Removes the unfinished replacements ("<name>.<process>-<n>.part") that writers which no longer
// run left beside the data file at the native path, under the file's lock; returns how many.
// Nothing is removed when the lock cannot be had.
int RemoveAbandonedReplacements(const std::string& native_data_path);

}  // namespace platform
