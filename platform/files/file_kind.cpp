// NotAFileReason: the kind of what a name names, from stat, which never waits.
#include "platform/files/file_kind.h"

#include <sys/stat.h>

namespace platform {

std::string NotAFileReason(const std::string& file_name) {
  struct stat status {};
  if (::stat(file_name.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return {};
  if (S_ISDIR(status.st_mode)) return "a folder";
  if (S_ISFIFO(status.st_mode)) return "a named pipe";
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return "a device";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  return "not a regular file";
}

}  // namespace platform
