#include "platform/files/stoprequest.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

// What a child process that was sent the signal tells its parent.
enum Outcome { kNoted = 10, kGoesOn = 11 };

// A process started with the signal ignored (nohup ignores SIGHUP) keeps ignoring it: whoever
// started it so wants it to go on when the signal comes. One started without leaves the signal to
// note the request, as NoteStopRequestOn does. Each case runs in a process of its own, since a
// noted request stays for the rest of its process.
TEST(StopRequest, ASignalIgnoredFromTheStartStaysIgnored) {
  struct Case {
    const char* name;
    bool ignored_at_start;
    Outcome outcome;
  };
  for (const Case& c : {Case{"ignored at the start", true, kGoesOn}, Case{"default at the start", false, kNoted}}) {
    SCOPED_TRACE(c.name);
    const pid_t child = ::fork();
    if (child == 0) {
      if (c.ignored_at_start) std::signal(SIGHUP, SIG_IGN);
      platform::NoteStopRequestOnUnlessIgnored({SIGHUP});
      ::raise(SIGHUP);
      std::_Exit(platform::StopRequested() ? kNoted : kGoesOn);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the signal ended the process: " << status;
    EXPECT_EQ(WEXITSTATUS(status), c.outcome);
  }
}

}  // namespace
