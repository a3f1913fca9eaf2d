#pragma once
// ProgramFilePath, ComputerName, UserName, SystemTempFolder, EnsurePrivateFolder,
// ETempFolderError: what the program asks the operating system about itself and its user: its
// own file, the computer and user names and the user's temp folder. Paths come back in program
// form (see pathmap.h).
#include <optional>
#include <string>

#include "platform/files/exception.h"

namespace platform {

// The temp folder cannot be made or is not safe to use; the message names the folder and why.
class ETempFolderError : public Exception {
 public:
  using Exception::Exception;
};

// Full path of the running program file.
std::string ProgramFilePath();
// The computer's name; nothing when it cannot be obtained.
std::optional<std::string> ComputerName();
// The login name of the user running the program; nothing when it cannot be obtained.
std::optional<std::string> UserName();

// The user's own temp folder, with a trailing backslash: a folder of this user's under
// $TMPDIR (or /tmp when $TMPDIR is unset or empty), created with mode 0700 when missing.
// Course recordings and the user file live below it, so it must be neither shared nor
// readable by others: a folder owned by someone else, or open to others and not ours to
// close, is refused. Raises ETempFolderError when it cannot be made safe.
std::string SystemTempFolder();

// Creates a folder with mode 0700 unless it exists; raises ETempFolderError naming the
// folder and the reason when it cannot be created or is not a folder.
void EnsurePrivateFolder(const std::string& program_path);

}  // namespace platform
