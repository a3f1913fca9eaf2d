#pragma once
// ESF6StreamError, ESF6WriteError: failures of the SF6 stream coder.
#include "platform/files/exception.h"

// A stream that cannot be decoded safely: a header whose fields describe no stream the
// format allows, or a frame that does not fit the header. Decoding ends here.
class ESF6StreamError : public Exception {
 public:
  using Exception::Exception;
};

// A writer asked to write settings or frames that the stream cannot hold.
class ESF6WriteError : public Exception {
 public:
  using Exception::Exception;
};
