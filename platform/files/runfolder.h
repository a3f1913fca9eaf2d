#pragma once
// RunFolder: the working folder of one running copy of the program. Copies on one user share
// the program's temp folder; the files that a copy makes for its own work (recordings, decoded
// sounds, pictures) go into a folder of its own there, so that no copy deletes or overwrites
// another's. The folder goes when the copy ends; one left by a copy that ended without tidying
// up (a crash, kill -9) is removed by the next copy that starts. A copy holds an advisory lock
// on a file in its folder for as long as it runs, and the system lets go of it when the copy
// ends however it ends: a folder whose lock can be had belongs to nobody.
#include <sys/types.h>

#include <string>

namespace platform {

class RunFolder {
 public:
  // Removes the folders in the native folder `parent` of copies that no longer run, then makes a
  // new one ("run-<process>-<random>", mode 0700) and holds it. Raises ETempFolderError
  // (sysinfo.h) naming the folder and the reason when it cannot be made.
  explicit RunFolder(const std::string& parent);
  // Removes the folder with everything in it (only in the process that made it).
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Native, without a trailing separator.
  const std::string& Path() const { return path_; }
  const std::string& Parent() const { return parent_; }

  // Removes the folders in `parent` of copies that no longer run; returns how many.
  static int RemoveAbandoned(const std::string& parent);

  // Whether another copy that runs holds a folder beside this one; true as well when the
  // parent's lock cannot be had (a copy keeps it, stopped in the middle of its start).
  bool OthersRun() const;

 private:
  std::string parent_;
  std::string path_;
  int held_ = -1;
  pid_t owner_ = 0;
};

}  // namespace platform
