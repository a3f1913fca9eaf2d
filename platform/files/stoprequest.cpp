// NoteStopRequest, StopRequested, StopRequestDescriptor, NoteStopRequestOn,
// NoteStopRequestOnUnlessIgnored: a flag and a pipe. A signal handler may store a lock-free atomic
// and write to a pipe, nothing more; the pipe lets a waiter sleep in poll until the request comes,
// where a flag alone would have to be checked time and again.
#include "platform/files/stoprequest.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform {
namespace {

std::atomic<bool> requested{false};
// The pipe's ends; -1 until it is made. Made before any handler is installed, and lazily for a
// waiter in a process that installs none.
std::atomic<int> read_end{-1};
std::atomic<int> write_end{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// Leaves both ends at -1 when the pipe cannot be made, with the error in `pipe_error`.
int pipe_error = 0;

void MakePipe() {
  static std::once_flag made;
  std::call_once(made, [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
      pipe_error = errno;
      return;
    }
    read_end = ends[0];
    write_end = ends[1];
    // A request noted before the pipe was there still wakes its waiters.
    if (requested) (void)!::write(ends[1], "s", 1);
  });
}

extern "C" void OnStopSignal(int) { NoteStopRequest(); }

}  // namespace

void NoteStopRequest() noexcept {
  const int saved_errno = errno;
  // The flag goes first: a waiter that makes the pipe after this sees the flag, one that made it
  // before gets the byte.
  requested = true;
  const int fd = write_end;
  // One byte keeps the pipe readable for good; a full pipe is readable already.
  if (fd >= 0) (void)!::write(fd, "s", 1);
  errno = saved_errno;
}

bool StopRequested() noexcept { return requested; }

int StopRequestDescriptor() {
  MakePipe();
  if (read_end < 0) errno = pipe_error;
  return read_end;
}

void NoteStopRequestOn(std::initializer_list<int> signal_numbers) {
  MakePipe();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : signal_numbers) sigaction(signal_number, &action, nullptr);
}

void NoteStopRequestOnUnlessIgnored(std::initializer_list<int> signal_numbers) {
  for (const int signal_number : signal_numbers) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    NoteStopRequestOn({signal_number});
  }
}

}  // namespace platform
