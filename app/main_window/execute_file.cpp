// ExecuteFile: starting another program with an argument list handed to the program
// directly, so that no text of a page or an option is ever read by a shell.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window/main_window.h"
#include "platform/files/pathmap.h"

extern char** environ;

namespace {

class SpawnActions {
 public:
  SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnActions() {
    if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  bool Ok() const { return ok_; }
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

}  // namespace

bool ExecuteFile(const std::string& FileName, const std::vector<std::string>& Params, std::uint16_t ShowCmd,
                 bool Wait) {
  (void)ShowCmd;
  const std::string program = platform::ToNativePath(platform::ExpandFileName(FileName));
  const std::string folder = platform::ToNativePath(platform::ExtractFilePath(platform::ExpandFileName(FileName)));

  std::vector<std::string> arguments;
  arguments.push_back(program);
  arguments.insert(arguments.end(), Params.begin(), Params.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnActions actions;
  if (!actions.Ok()) return false;
  if (!folder.empty() && ::posix_spawn_file_actions_addchdir_np(actions.Get(), folder.c_str()) != 0) return false;
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), actions.Get(), nullptr, argv.data(), environ) != 0) return false;
  const auto reap = [pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  };
  if (Wait) {
    reap();
  } else {
    // The program runs on by itself; its exit status is collected when it ends, so that it does
    // not linger as a zombie for the rest of the run.
    std::thread(reap).detach();
  }
  return true;
}
