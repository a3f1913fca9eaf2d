#pragma once
// NoteStopRequest, StopRequested, NoteStopRequestOn: the process's stop request, a request from
// outside to end the program (SIGTERM, SIGINT, SIGHUP, SIGQUIT: the session ends, Ctrl+C, kill).
// The signal handler only notes it; the main loop answers it, and a wait that keeps the main loop
// from running (a file lock that a stopped copy holds) gives up on it at once instead of when its
// time runs out. A request once noted stays for the rest of the process.
#include <initializer_list>

namespace platform {

// Notes the request. Async-signal-safe: made to be called from a signal handler.
void NoteStopRequest() noexcept;
bool StopRequested() noexcept;

// A descriptor that becomes readable once the request is noted and stays readable, for poll and
// main loops; never read from it. -1 when it cannot be made (too many open files), and errno
// tells why; the request is still noted then.
int StopRequestDescriptor();

// Lets each of these signals note the request instead of their default action, from now on for the
// rest of the process. Calls that were under way when one came go on after it.
void NoteStopRequestOn(std::initializer_list<int> signal_numbers);
// The same for each of these signals that the process was not started with ignored: whoever
// started it so (nohup ignores SIGHUP) asked for the program to go on when the signal comes.
void NoteStopRequestOnUnlessIgnored(std::initializer_list<int> signal_numbers);

}  // namespace platform
