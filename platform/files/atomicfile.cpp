// AtomicFile, ReplaceFileContent, ReplacementWriter: the new contents beside the target, flushed,
// then renamed over it.
#include "platform/files/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

namespace platform {
namespace {

constexpr std::string_view kPartEnding = ".part";

// The longest file name, in bytes, that Linux file systems take.
constexpr std::size_t kMaxNameBytes = NAME_MAX;

// The new file's name beside `destination_name` for `mark` ("<process>-<n>"). A destination
// whose own name is near the longest a file name may be must still be replaceable, so the name
// is cut short as far as the mark and the ending need, and never inside a UTF-8 character.
std::string PartName(std::string_view destination_name, std::string_view mark) {
  const std::size_t tail = 1 + mark.size() + kPartEnding.size();
  std::size_t keep = destination_name.size();
  if (keep + tail > kMaxNameBytes) {
    keep = kMaxNameBytes > tail ? kMaxNameBytes - tail : 0;
    while (keep > 0 && (static_cast<unsigned char>(destination_name[keep]) & 0xC0) == 0x80) --keep;
  }
  std::string name(destination_name.substr(0, keep));
  name.append(".").append(mark).append(kPartEnding);
  return name;
}

[[noreturn]] void Fail(const std::string& path, int code) {
  throw FileReplaceError("Cannot write file " + path + ": " + std::strerror(code), code);
}

// Closes a descriptor once; the error of the close is kept for the caller that asks.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // 0 or the error number of the close.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Makes the rename itself durable; a folder that cannot be synced changes nothing for readers.
void SyncFolder(const std::string& file) {
  const std::string folder = std::filesystem::path(file).parent_path().string();
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) ::fsync(fd.Get());
}

}  // namespace

AtomicFile::AtomicFile(const std::string& destination, mode_t new_file_mode) : destination_(destination) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(destination, error))) {
    const fs::path target = fs::weakly_canonical(destination, error);
    if (!error) destination_ = target.string();
  }
  struct stat existing {};
  const bool exists = ::stat(destination_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    path_ = destination_;
    direct_ = true;
    return;
  }
  static std::atomic<unsigned> serial{0};
  const std::size_t slash = destination_.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  const std::string_view folder = std::string_view(destination_).substr(0, name_at);
  const std::string_view name = std::string_view(destination_).substr(name_at);
  for (;;) {
    path_ = std::string(folder) + PartName(name, std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // Made here, exclusively, so that the name cannot be someone else's file.
    Descriptor fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_file_mode));
    if (fd.Get() >= 0) {
      if (exists) ::fchmod(fd.Get(), existing.st_mode & 07777);
      break;
    }
    if (errno != EEXIST) {
      const int code = errno;
      path_.clear();
      Fail(destination, code);
    }
  }
}

AtomicFile::~AtomicFile() {
  if (!committed_ && !direct_ && !path_.empty()) ::unlink(path_.c_str());
}

void AtomicFile::Commit() {
  if (direct_) {
    committed_ = true;
    return;
  }
  Descriptor fd(::open(path_.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.Get() < 0 || ::fsync(fd.Get()) != 0) Fail(destination_, errno);
  if (const int code = fd.Close(); code != 0) Fail(destination_, code);
  if (::rename(path_.c_str(), destination_.c_str()) != 0) Fail(destination_, errno);
  committed_ = true;
  SyncFolder(destination_);
}

std::optional<pid_t> ReplacementWriter(std::string_view file_name, std::string_view destination_name) {
  if (destination_name.empty() || !file_name.ends_with(kPartEnding)) return std::nullopt;
  // "<process>-<n>" between the last dot before the ending and the ending, both decimal.
  const std::string_view marked = file_name.substr(0, file_name.size() - kPartEnding.size());
  const std::size_t dot = marked.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view middle = marked.substr(dot + 1);
  const std::size_t dash = middle.find('-');
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) {
    return std::nullopt;
  }
  if (file_name != PartName(destination_name, middle)) return std::nullopt;
  const long long process = std::stoll(std::string(middle.substr(0, dash)));
  if (process <= 0 || process > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(process);
}

void ReplaceFileContent(const std::string& destination, std::string_view content, mode_t new_file_mode) {
  AtomicFile file(destination, new_file_mode);
  {
    Descriptor fd(::open(file.Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.Get() < 0) Fail(destination, errno);
    std::size_t written = 0;
    while (written < content.size()) {
      const ssize_t step = ::write(fd.Get(), content.data() + written, content.size() - written);
      if (step < 0 && errno == EINTR) continue;
      if (step <= 0) Fail(destination, step < 0 ? errno : EIO);
      written += static_cast<std::size_t>(step);
    }
    if (const int code = fd.Close(); code != 0) Fail(destination, code);
  }
  file.Commit();
}

}  // namespace platform
