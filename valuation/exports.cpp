// LoadFilters, PrepareData, FillDebugForm, ValuationVowel, MarkCommon, ShowForm: the six
// functions the program looks up by name, and ValuationMessage. Nothing raised inside may cross
// into the program: every export catches all; a failure gives no mark (-1), never a mark that was
// not measured. The library keeps one session and one set of settings, so its calls take turns:
// a host that calls from two threads at once gets them one after the other.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "result_texts.h"
#include "scoring.h"
#include "settings.h"
#include "show_form.h"
#include "valuation/valuation.h"

#define VALUATION_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) {
    char32_t c = *text;
    if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(text[1]) - 0xDC00);
      ++text;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Held by every export that reads or changes the session or the settings, for the whole call.
std::mutex& CallLock() {
  static std::mutex lock;
  return lock;
}

// The library keeps its reports in the session (ValuationMessage and the window read them) and
// writes nothing to its host's streams unless asked: RUSQOR_VALUATION_LOG set to "1" sends its
// log to standard error, any other value names a file that the log is appended to.
// Where the log goes ("1" or a file's name); nothing when no log is wanted.
const char* LogTarget() {
  const char* target = std::getenv("RUSQOR_VALUATION_LOG");
  return target != nullptr && *target != '\0' && std::string_view(target) != "0" ? target : nullptr;
}
bool LogWanted() { return LogTarget() != nullptr; }

// The log file's descriptor, closed however the write ends.
struct LogFile {
  explicit LogFile(int descriptor) : fd(descriptor) {}
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

void Log(const std::string& text) {
  const char* target = LogTarget();
  if (target == nullptr) return;
  if (std::string_view(target) == "1") {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    return;
  }
  // The text goes in one write: two copies of the program that log to one file at once each
  // append their valuation whole, where a stream would write a long one in buffer-sized pieces
  // between the other copy's.
  const LogFile file(::open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  std::size_t written = 0;
  while (file.fd >= 0 && written < text.size()) {
    const ssize_t step = ::write(file.fd, text.data() + written, text.size() - written);
    if (step < 0 && errno == EINTR) continue;
    if (step <= 0) break;
    written += static_cast<std::size_t>(step);
  }
}

// A failure leaves no mark and no shift behind: the segment gets -1 (no mark), the shift 0, and
// the reason is logged and kept for ValuationMessage.
void Fail(const std::string& what) {
  valuation::Session& session = valuation::CurrentSession();
  session.prepared = false;
  session.message = "error: " + what;
  Log("Valuation: " + session.message + "\n");
}

}  // namespace

VALUATION_EXPORT void LoadFilters(const char16_t* FileName) {
  try {
    const std::lock_guard turn(CallLock());
    if (FileName == nullptr) return;
    std::string error;
    if (!valuation::LoadSettings(Utf16ToUtf8(FileName), valuation::CurrentSettings(), error))
      Log("Valuation: " + error + "; the built-in settings stay\n");
  } catch (...) {}
}

VALUATION_EXPORT void PrepareData(const TWaveData* Model, const TWaveData* User, std::uint32_t SoundType,
                                  double* Shift) {
  (void)SoundType;
  if (Shift == nullptr) return;
  *Shift = 0.0;
  // Taken inside the try, held through the handlers: they write to the session too.
  std::unique_lock turn(CallLock(), std::defer_lock);
  try {
    turn.lock();
    valuation::Session& session = valuation::CurrentSession();
    if (Model == nullptr || User == nullptr) {
      session.prepared = false;
      session.measured = false;
      session.segments.clear();
      session.message = "no sounds to align";
      return;
    }
    double shift = 0.0;
    if (valuation::Prepare(*Model, *User, valuation::CurrentSettings(), session, shift))
      *Shift = shift;
    else
      Log("Valuation: " + session.message + "\n");
  } catch (const std::bad_alloc&) {
    Fail("out of memory while aligning the recording");
  } catch (const std::exception& error) {
    Fail(error.what());
  } catch (...) {
    Fail("an unknown failure while aligning the recording");
  }
}

VALUATION_EXPORT void FillDebugForm(const TWaveData* Model, const TWaveData* User, TPhonSegment* const* Segments,
                                    double Shift, double ModelMsByZoom) {
  try {
    const std::lock_guard turn(CallLock());
    // Every valuation of the program starts here: the segments of the last one are forgotten.
    valuation::CurrentSession().segments.clear();
    // The text is made only for a log: it goes nowhere else, and a long segment list would cost
    // a line each on every valuation.
    if (Model == nullptr || User == nullptr || !LogWanted()) return;
    Log(valuation::DebugText(*Model, *User, Segments == nullptr ? nullptr : *Segments, Shift, ModelMsByZoom,
                             valuation::CurrentSession()));
  } catch (...) {}
}

VALUATION_EXPORT void ValuationVowel(const TWaveData* Model, const TWaveData* User, TPhonSegment* Segment) {
  if (Segment == nullptr) return;
  Segment->Mark = -1;
  // Taken inside the try, held through the handlers: they write to the session too.
  std::unique_lock turn(CallLock(), std::defer_lock);
  try {
    turn.lock();
    if (Model == nullptr || User == nullptr) return;
    valuation::MarkSegment(*Model, *User, valuation::CurrentSettings(), valuation::CurrentSession(), *Segment);
  } catch (const std::bad_alloc&) {
    Segment->Mark = -1;
    Segment->EntriesUsed = 0;
    Fail("out of memory while marking a segment");
  } catch (const std::exception& error) {
    Segment->Mark = -1;
    Segment->EntriesUsed = 0;
    Fail(error.what());
  } catch (...) {
    Segment->Mark = -1;
    Segment->EntriesUsed = 0;
    Fail("an unknown failure while marking a segment");
  }
}

VALUATION_EXPORT std::int32_t MarkCommon(const TPhonSegment* Segments) {
  try {
    return valuation::CommonMark(Segments, Segments == nullptr ? 0 : CountedLength(Segments));
  } catch (...) {
    return -1;
  }
}

// The library's window: the settings and the last valuation's segments with their marks and
// stretches. A host without a display (a test, a program without GTK) gets the same in the log,
// when a log was asked for.
VALUATION_EXPORT void ShowForm(void) {
  try {
    const std::lock_guard turn(CallLock());
    const valuation::Settings& settings = valuation::CurrentSettings();
    const valuation::Session& session = valuation::CurrentSession();
    if (!valuation::ShowFormWindow(valuation::MakeFormContent(settings, session)))
      Log(valuation::FormText(settings, session));
  } catch (...) {}
}

// Beyond the six calls: what the last call had to report (no speech found, a failure), as one
// line of UTF-8 for the program's console; empty when there was nothing. The text is the calling
// thread's own copy: it stays valid until the same thread asks again, whatever other threads
// call meanwhile.
VALUATION_EXPORT const char* ValuationMessage(void) {
  try {
    thread_local std::string copy;
    const std::lock_guard turn(CallLock());
    copy = valuation::CurrentSession().message;
    return copy.c_str();
  } catch (...) {
    return "";
  }
}
