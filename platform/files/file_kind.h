#pragma once
// NotAFileReason: whether a name names a file that can be read to its end.
#include <string>

namespace platform {

// Empty when `file_name` (native) names a regular file (a link to one included) or nothing that
// the system can see (the open that follows tells why); otherwise what it names instead, such as
// "a folder" or "a device". A reader that measures its input when it opens it and reads on to its
// end needs a regular file: a device such as /dev/zero or /dev/urandom never ends, and opening a
// named pipe waits for a writer that may never come. Asked before the open, since that open is
// what would wait.
std::string NotAFileReason(const std::string& file_name);

}  // namespace platform
