#pragma once
// AtomicFile, ReplaceFileContent, ReplacementWriter, FileReplaceError: replacing a file as a
// whole. The new contents go to a file of their own beside the target and take the target's
// name only once complete and flushed to disk, so that a reader, a crash or a failed write
// never sees half a file. A target that is a symbolic link has the file it points to replaced,
// the link stays. A replaced file keeps its permissions. A target that exists and is no regular
// file (a device such as /dev/null) is written directly, since renaming over it would replace
// the device.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/exception.h"

namespace platform {

// A replacement that could not be made; Code() is the system's error number.
class FileReplaceError : public Exception {
 public:
  FileReplaceError(const std::string& message, int code) : Exception(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

class AtomicFile {
 public:
  // Creates the new file, empty, under a name no one else uses. `destination` is a native path;
  // `new_file_mode` gives the permissions (less the umask) when the destination does not exist.
  explicit AtomicFile(const std::string& destination, mode_t new_file_mode = 0666);
  // Removes the new file unless it was committed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Where to write the new contents (open it by this name, close it before Commit).
  const std::string& Path() const { return path_; }
  // The file whose contents are replaced (a link's target).
  const std::string& Destination() const { return destination_; }

  // Flushes the new file to disk and renames it over the destination.
  void Commit();

 private:
  std::string destination_;
  std::string path_;
  bool direct_ = false;
  bool committed_ = false;
};

// The process that began a replacement of the file named `destination_name` (no folder), when
// `file_name` names one of its new files ("<name>.<process>-<n>.part", the name cut short where
// the whole would be longer than a file name may be); nothing otherwise. A new file that
// outlives its writer (a crash, a kill) is never committed.
std::optional<pid_t> ReplacementWriter(std::string_view file_name, std::string_view destination_name);

// Replaces the file at the native path `destination` with `content`, as AtomicFile does.
void ReplaceFileContent(const std::string& destination, std::string_view content, mode_t new_file_mode = 0666);

}  // namespace platform
