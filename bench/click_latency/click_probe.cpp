// ClickProbe, FifoWatch: the outside observer of bench/click_latency.sh. It plays the learner on
// the demo course's phonetics page in the real windows under Xvfb (started with -noreset) and times, on the monotonic
// clock (the clock of the program's console ticks):
//  - click -> first bytes of the model sound (the program's audio sink is a filesink writing
//    unbuffered into a named pipe that this program reads),
//  - click -> the word's model picture on the screen (woken by the DAMAGE extension, the picture's
//    pixels compared with the word's own, taken in a calibration round),
//  - click -> the program's first console line after the click (RUSQOR_CONSOLE_LOG),
//  - end of a recording (the last bytes of the capture source, teed into a second named pipe)
//    -> the marks drawn.
// Usage:
//   click_probe run <title> <sound fifo> <record fifo> <console log> <clicks> <recordings>
//   click_probe first <title> <sound fifo> <console log>
// "run" prints one line per click and per recording, then the summary; "first" clicks once as
// soon as the page shows and prints "first <audio ms> <picture ms> <console ms>".
// The layout is the demo's: a left column 220 wide and a splitter of 4, a top pane 90 high, a bar
// 28 high; eight words 90 apart in two rows 24 high at 16,8; the model picture 400 x 100 inside a
// border at 16,90; the mark picture 400 x 14 near 16,304.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

double SinceEpochMs(Clock::time_point t) { return Ms(t.time_since_epoch()).count(); }

// Reads a named pipe on a thread of its own and keeps the time of every read. Opened for
// reading and writing, so that writers may come and go without an end of file.
class FifoWatch {
 public:
  explicit FifoWatch(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR);
    if (fd_ < 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    std::thread([this] { Run(); }).detach();
  }

  // The first read at or after t, waiting until the deadline.
  std::optional<Clock::time_point> FirstAfter(Clock::time_point t, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    std::optional<Clock::time_point> found;
    changed_.wait_until(lock, deadline, [&] {
      for (auto it = reads_.rbegin(); it != reads_.rend() && *it >= t; ++it) found = *it;
      return found.has_value();
    });
    return found;
  }
  // The last read before t.
  std::optional<Clock::time_point> LastBefore(Clock::time_point t) {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> found;
    for (const auto& read : reads_)
      if (read < t) found = read;
    return found;
  }
  // Waits until nothing has been read for the quiet span (or the deadline passes).
  void AwaitQuiet(Clock::duration quiet, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
      const Clock::time_point until = reads_.empty() ? Clock::now() : reads_.back() + quiet;
      if (until <= Clock::now() || Clock::now() >= deadline) return;
      changed_.wait_until(lock, std::min(until, deadline));
    }
  }

 private:
  void Run() {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t got = read(fd_, buffer.data(), buffer.size());
      const auto now = Clock::now();
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      std::lock_guard lock(mutex_);
      reads_.push_back(now);
      changed_.notify_all();
    }
  }

  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Clock::time_point> reads_;
};

std::string WindowTitle(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

class ClickProbe {
 public:
  explicit ClickProbe(Display* display) : display_(display) {
    int event_base = 0, error_base = 0;
    if (XDamageQueryExtension(display_, &event_base, &error_base) == 0) {
      std::fprintf(stderr, "click_probe: the display has no DAMAGE extension\n");
      std::exit(1);
    }
    damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportNonEmpty);
  }

  // Waits for the window; sets the layout from its place.
  bool FindWindow(const std::string& title, double seconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      Window found = 0;
      XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
      for (unsigned i = 0; i < count && found == 0; ++i) {
        XSelectInput(display_, children[i], PropertyChangeMask);
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            WindowTitle(display_, children[i]) == title)
          found = children[i];
      }
      if (children != nullptr) XFree(children);
      if (found != 0) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, found, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        main_left_ = x + 224;
        top_bar_ = y + 90;
        page_top_ = top_bar_ + 28;
        return true;
      }
      if (!AwaitEvents(deadline)) return false;
    }
  }

  Rect Picture() const { return {main_left_ + 17, page_top_ + 91, 400, 100}; }
  Rect Marks() const { return {main_left_ + 16, page_top_ + 300, 402, 22}; }
  std::pair<int, int> Word(int index) const {
    return {main_left_ + 16 + 90 * (index % 4) + 20, page_top_ + 8 + 12 + 24 * (index / 4 % 2)};
  }
  std::pair<int, int> RecordButton() const { return {main_left_ + 90 + 45, top_bar_ + 14}; }

  // Sends a click; the time just before the button goes down.
  Clock::time_point Click(std::pair<int, int> at) {
    XTestFakeMotionEvent(display_, -1, at.first, at.second, CurrentTime);
    XSync(display_, False);
    const auto sent = Clock::now();
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
    return sent;
  }

  std::vector<unsigned long> Pixels(const Rect& r) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<std::size_t>(r.width * r.height));
    for (int row = 0; row < r.height; ++row)
      for (int column = 0; column < r.width; ++column) pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFFul);
    XDestroyImage(image);
    return pixels;
  }

  // Waits until the rectangle's pixels meet the test; the time they were seen, or none at the
  // deadline. Each drawing wakes the wait; the damage is taken away before the pixels are read.
  template <class Test>
  std::optional<Clock::time_point> AwaitPixels(const Rect& r, Test test, Clock::time_point deadline) {
    for (;;) {
      XDamageSubtract(display_, damage_, None, None);
      XSync(display_, False);
      const std::vector<unsigned long> pixels = Pixels(r);
      const auto seen = Clock::now();
      if (test(pixels)) return seen;
      if (!AwaitEvents(deadline)) return std::nullopt;
    }
  }

 private:
  bool AwaitEvents(Clock::time_point deadline) {
    XFlush(display_);
    while (XPending(display_) == 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd descriptor{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&descriptor, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
    XEvent event{};
    while (XPending(display_) > 0) XNextEvent(display_, &event);
    return true;
  }

  Display* display_;
  Damage damage_ = 0;
  int main_left_ = 0, top_bar_ = 0, page_top_ = 0;
};

// The empty model picture is white all over; a model draws on it.
bool ShowsModel(const std::vector<unsigned long>& pixels) {
  return pixels.size() == 400 * 100 &&
         std::any_of(pixels.begin(), pixels.end(), [](unsigned long pixel) { return pixel != 0xFFFFFF; });
}

struct ConsoleLine {
  double tick = 0;
  std::string text;
};

std::vector<ConsoleLine> ReadConsole(const std::string& path) {
  std::vector<ConsoleLine> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    const auto mark = line.find("> ");
    if (mark == std::string::npos) continue;
    lines.push_back({std::strtod(line.substr(0, mark).c_str(), nullptr), line.substr(mark + 2)});
  }
  return lines;
}

// The first console line at or after the click's millisecond (the console's ticks are whole ms).
const ConsoleLine* FirstLineAfter(const std::vector<ConsoleLine>& lines, double click_ms) {
  for (const ConsoleLine& line : lines)
    if (line.tick >= static_cast<double>(static_cast<long long>(click_ms))) return &line;
  return nullptr;
}

struct Stats {
  double min = 0, median = 0, p90 = 0;
  std::size_t count = 0;
};

Stats Summarise(std::vector<double> values) {
  Stats stats;
  std::sort(values.begin(), values.end());
  stats.count = values.size();
  if (values.empty()) return stats;
  auto at = [&](double q) {
    const double place = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(place);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (place - static_cast<double>(low));
  };
  stats.min = values.front();
  stats.median = at(0.5);
  stats.p90 = at(0.9);
  return stats;
}

void PrintStats(const char* what, const std::vector<double>& values) {
  const Stats s = Summarise(values);
  std::printf("%-44s n=%3zu  min %6.1f  median %6.1f  p90 %6.1f ms\n", what, s.count, s.min, s.median, s.p90);
}

constexpr int kWords = 8;
constexpr auto kQuiet = std::chrono::milliseconds(250);
constexpr auto kWait = std::chrono::seconds(10);

int Run(Display* display, const std::string& title, const std::string& sound_fifo, const std::string& record_fifo,
        const std::string& console_log, int clicks, int recordings) {
  FifoWatch sound(sound_fifo);
  FifoWatch recorded(record_fifo);
  ClickProbe probe(display);
  if (!probe.FindWindow(title, 60)) {
    std::fprintf(stderr, "click_probe: no window \"%s\"\n", title.c_str());
    return 1;
  }
  const Rect picture = probe.Picture();
  const auto empty_shown = probe.AwaitPixels(
      picture, [](const auto& p) { return !p.empty() && p[50 * 400 + 200] == 0xFFFFFF; }, Clock::now() + kWait);
  if (!empty_shown) {
    std::fprintf(stderr, "click_probe: the phonetics page did not show\n");
    return 1;
  }
  // Calibration: each word's own picture, once its sound has played. A click made before the
  // page has loaded is not taken: it is made again.
  std::vector<std::vector<unsigned long>> own(kWords);
  for (int word = 0; word < kWords; ++word) {
    std::optional<Clock::time_point> heard;
    for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
      const auto sent = probe.Click(probe.Word(word));
      heard = sound.FirstAfter(sent, Clock::now() + std::chrono::milliseconds(1500));
    }
    if (!heard) {
      std::fprintf(stderr, "click_probe: no sound for word %d\n", word + 1);
      return 1;
    }
    sound.AwaitQuiet(kQuiet, Clock::now() + kWait);
    if (!probe.AwaitPixels(picture, ShowsModel, Clock::now() + kWait)) {
      std::fprintf(stderr, "click_probe: no model picture for word %d\n", word + 1);
      return 1;
    }
    own[word] = probe.Pixels(picture);
    for (int other = 0; other < word; ++other)
      if (own[other] == own[word])
        std::fprintf(stderr, "click_probe: words %d and %d look alike\n", other + 1, word + 1);
  }

  std::vector<Clock::time_point> sent_at;
  std::vector<double> to_audio, to_picture, to_console, console_to_audio, audio_to_picture;
  std::printf("click word   audio  picture  (ms from the click; the click at ms of the monotonic clock)\n");
  for (int i = 0; i < clicks; ++i) {
    // Never the same word twice in a row, so that each click changes the picture.
    const int word = (i + 1) % kWords;
    sound.AwaitQuiet(kQuiet, Clock::now() + kWait);
    const auto sent = probe.Click(probe.Word(word));
    const auto& expected = own[word];
    const auto shown = probe.AwaitPixels(
        picture, [&](const auto& p) { return p == expected; }, sent + kWait);
    const auto heard = sound.FirstAfter(sent, sent + kWait);
    if (!shown || !heard) {
      std::fprintf(stderr, "click_probe: click %d: %s\n", i + 1, !heard ? "no sound" : "no picture");
      return 1;
    }
    sent_at.push_back(sent);
    to_audio.push_back(Ms(*heard - sent).count());
    to_picture.push_back(Ms(*shown - sent).count());
    std::printf("%5d %4d %7.1f %8.1f  at %.3f\n", i + 1, word + 1, to_audio.back(), to_picture.back(),
                SinceEpochMs(sent));
  }
  // Recordings: a word, then Record; the recording ends by itself after the model's length.
  const Rect marks = probe.Marks();
  std::vector<double> to_marks;
  for (int i = 0; i < recordings; ++i) {
    const int word = i % kWords;
    sound.AwaitQuiet(kQuiet, Clock::now() + kWait);
    const auto sent = probe.Click(probe.Word(word));
    const auto& expected = own[word];
    if (!probe.AwaitPixels(
            picture, [&](const auto& p) { return p == expected; }, sent + kWait)) {
      std::fprintf(stderr, "click_probe: recording %d: no model picture\n", i + 1);
      return 1;
    }
    sound.AwaitQuiet(kQuiet, Clock::now() + kWait);
    const std::vector<unsigned long> before = probe.Pixels(marks);
    const auto started = probe.Click(probe.RecordButton());
    const auto drawn = probe.AwaitPixels(
        marks, [&](const auto& p) { return p != before; }, started + kWait);
    const auto ended = drawn ? recorded.LastBefore(*drawn) : std::nullopt;
    if (!drawn || !ended || *ended < started) {
      std::fprintf(stderr, "click_probe: recording %d: %s\n", i + 1, !drawn ? "no marks" : "nothing recorded");
      return 1;
    }
    to_marks.push_back(Ms(*drawn - *ended).count());
    std::printf("record %3d  end of recording -> marks %6.1f ms\n", i + 1, to_marks.back());
  }

  const std::vector<ConsoleLine> lines = ReadConsole(console_log);
  for (std::size_t i = 0; i < sent_at.size(); ++i) {
    const double click_ms = SinceEpochMs(sent_at[i]);
    if (const ConsoleLine* line = FirstLineAfter(lines, click_ms)) {
      const double console = line->tick - click_ms;
      to_console.push_back(console);
      console_to_audio.push_back(to_audio[i] - console);
    }
    audio_to_picture.push_back(to_picture[i] - to_audio[i]);
  }
  std::printf("\n");
  PrintStats("click -> first console line (1 ms ticks)", to_console);
  PrintStats("first console line -> first audio bytes", console_to_audio);
  PrintStats("click -> first audio bytes", to_audio);
  PrintStats("first audio bytes -> picture visible", audio_to_picture);
  PrintStats("click -> new model picture visible", to_picture);
  if (!to_marks.empty()) PrintStats("end of recording -> marks drawn", to_marks);
  return 0;
}

int First(Display* display, const std::string& title, const std::string& sound_fifo, const std::string& console_log) {
  FifoWatch sound(sound_fifo);
  ClickProbe probe(display);
  if (!probe.FindWindow(title, 60)) {
    std::fprintf(stderr, "click_probe: no window \"%s\"\n", title.c_str());
    return 1;
  }
  const Rect picture = probe.Picture();
  if (!probe.AwaitPixels(
          picture, [](const auto& p) { return !p.empty() && p[50 * 400 + 200] == 0xFFFFFF; }, Clock::now() + kWait)) {
    std::fprintf(stderr, "click_probe: the phonetics page did not show\n");
    return 1;
  }
  // As soon as the page shows; a click the page did not take yet is made again, and the time
  // runs from the click that was taken.
  std::optional<Clock::time_point> heard;
  Clock::time_point sent;
  int attempts = 0;
  for (; attempts < 50 && !heard; ++attempts) {
    sent = probe.Click(probe.Word(0));
    heard = sound.FirstAfter(sent, Clock::now() + std::chrono::milliseconds(attempts < 5 ? 200 : 1000));
  }
  const auto shown = heard ? probe.AwaitPixels(picture, ShowsModel, sent + kWait) : std::nullopt;
  if (!heard || !shown) {
    std::fprintf(stderr, "click_probe: the first click had %s\n", !heard ? "no sound" : "no picture");
    return 1;
  }
  const std::vector<ConsoleLine> lines = ReadConsole(console_log);
  const ConsoleLine* line = FirstLineAfter(lines, SinceEpochMs(sent));
  std::printf("first %.1f %.1f %.1f %d\n", Ms(*heard - sent).count(), Ms(*shown - sent).count(),
              line != nullptr ? line->tick - SinceEpochMs(sent) : -1.0, attempts);
  return 0;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "click_probe: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  int result = 2;
  if (command == "run" && argc == 8) {
    result = Run(display, argv[2], argv[3], argv[4], argv[5], std::atoi(argv[6]), std::atoi(argv[7]));
  } else if (command == "first" && argc == 5) {
    result = First(display, argv[2], argv[3], argv[4]);
  } else {
    std::fprintf(stderr,
                 "usage: click_probe run <title> <sound fifo> <record fifo> <console log> <clicks> <recordings>\n"
                 "       click_probe first <title> <sound fifo> <console log>\n");
  }
  std::fflush(stdout);
  // The pipe readers block in read(): the process ends without waiting for them.
  std::_Exit(result);
}
