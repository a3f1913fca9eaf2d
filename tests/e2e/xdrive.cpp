// Plays the user for the end-to-end tests on an X display without a window manager:
//   xdrive find <title> <seconds>   waits for a mapped top-level window with this title and
//                                   prints "<id> <x> <y> <width> <height>" (screen coordinates)
//   xdrive gone <title> <seconds>   waits until no mapped top-level window has this title
//   xdrive click <x> <y>            clicks the left mouse button at a screen point
//   xdrive close <id>               asks the window to close, as its close button would
//   xdrive key <keys>               presses and releases keys, "+" joining those held together
//                                   (X key names: "ctrl+d", "Return", "Tab")
//   xdrive type <text>              types ASCII text, with Shift where a character needs it
//   xdrive watch <title> <dx> <dy> <RRGGBB> <seconds>
//                                   waits for the window, then for its point dx,dy to show the
//                                   colour; prints the wall-clock time of the match in
//                                   milliseconds since the epoch
//   xdrive colour <x> <y> <colours> <seconds>
//                                   waits for a screen point to show one of the colours, given as
//                                   "RRGGBB" or as a range of each channel "RRGGBB-RRGGBB" and
//                                   joined by ","; prints the colour last seen (RRGGBB), also
//                                   when it gives up
//   xdrive other <x> <y> <width> <height> <RRGGBB> <seconds>
//                                   waits for a screen rectangle to hold a pixel of another
//                                   colour than this one (a picture drawn in an empty box)
// Exits 1 when the display cannot be opened or the window or colour does not appear in time.
// The waits wake on X events (windows mapped, titles set, drawing reported by the DAMAGE
// extension), so that a test goes on as soon as the screen shows what it waits for.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The UTF-8 title that GTK sets, else the older one.
std::string WindowTitle(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    std::string utf8(reinterpret_cast<const char*>(data), count);
    XFree(data);
    if (!utf8.empty()) return utf8;
  }
  XTextProperty property{};
  property.value = nullptr;
  std::string title;
  if (XGetWMName(display, window, &property) != 0 && property.value != nullptr) {
    title.assign(reinterpret_cast<const char*>(property.value), property.nitems);
    XFree(property.value);
  }
  return title;
}

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Blocks until the server sends an event or the deadline passes; the events are read and
// dropped, since every wait checks the screen afresh after them. False at the deadline.
bool AwaitEvents(Display* display, Clock::time_point deadline) {
  XFlush(display);
  while (XPending(display) == 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    if (poll(&descriptor, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  XEvent event{};
  while (XPending(display) > 0) XNextEvent(display, &event);
  return true;
}

// Top-level windows are created and mapped on the root window (MapNotify through
// SubstructureNotifyMask); their titles may be set after mapping (PropertyNotify).
void WatchTopLevels(Display* display) { XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask); }

Window FindMapped(Display* display, const std::string& title) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    // Selected before the title is read, so that a title set afterwards wakes the wait.
    XSelectInput(display, children[i], PropertyChangeMask);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
    if (attributes.map_state == IsViewable && WindowTitle(display, children[i]) == title) found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Waits for the mapped window with this title; 0 at the deadline.
Window AwaitWindow(Display* display, const std::string& title, Clock::time_point deadline) {
  WatchTopLevels(display);
  for (;;) {
    if (const Window window = FindMapped(display, title)) return window;
    if (!AwaitEvents(display, deadline)) return FindMapped(display, title);
  }
}

int Find(Display* display, const std::string& title, double seconds) {
  const Window window = AwaitWindow(display, title, DeadlineAfter(seconds));
  if (window == 0) {
    std::fprintf(stderr, "xdrive: no window \"%s\"\n", title.c_str());
    return 1;
  }
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  std::printf("%lu %d %d %d %d\n", static_cast<unsigned long>(window), x, y, attributes.width, attributes.height);
  return 0;
}

int Gone(Display* display, const std::string& title, double seconds) {
  const auto deadline = DeadlineAfter(seconds);
  WatchTopLevels(display);
  while (FindMapped(display, title) != 0) {
    if (!AwaitEvents(display, deadline) && FindMapped(display, title) != 0) {
      std::fprintf(stderr, "xdrive: the window \"%s\" is still there\n", title.c_str());
      return 1;
    }
  }
  return 0;
}

unsigned long PixelAt(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
  XDestroyImage(image);
  return pixel;
}

// True when the rectangle holds a pixel of another colour than this one.
bool HoldsOther(Display* display, int x, int y, int width, int height, unsigned long colour) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool other = false;
  for (int row = 0; row < height && !other; ++row) {
    for (int column = 0; column < width && !other; ++column) {
      other = (XGetPixel(image, column, row) & 0xFFFFFFul) != colour;
    }
  }
  XDestroyImage(image);
  return other;
}

// Waits until the screen point shows one of the colours; the colour last seen goes to *seen.
// Damage to the root window takes in the drawing of every window on it, so each drawing wakes
// the wait; the damage is taken away before the pixel is read, so that drawing after the read
// is reported again.
// The colours a channel range takes in, from the low to the high one (equal for one colour).
struct ColourRange {
  unsigned long low = 0;
  unsigned long high = 0;

  bool Holds(unsigned long colour) const {
    for (int shift = 0; shift < 24; shift += 8) {
      const unsigned long channel = (colour >> shift) & 0xFF;
      if (channel < ((low >> shift) & 0xFF) || channel > ((high >> shift) & 0xFF)) return false;
    }
    return true;
  }
};

bool AwaitColour(Display* display, int x, int y, const std::vector<ColourRange>& colours, Clock::time_point deadline,
                 unsigned long* seen) {
  int event_base = 0;
  int error_base = 0;
  if (XDamageQueryExtension(display, &event_base, &error_base) == 0) {
    std::fprintf(stderr, "xdrive: the display has no DAMAGE extension\n");
    return false;
  }
  const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
  bool found = false;
  for (;;) {
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    *seen = PixelAt(display, x, y);
    for (const ColourRange& colour : colours) found = found || colour.Holds(*seen);
    if (found || !AwaitEvents(display, deadline)) break;
  }
  XDamageDestroy(display, damage);
  return found;
}

std::vector<ColourRange> ParseColours(const std::string& list) {
  std::vector<ColourRange> colours;
  std::istringstream stream(list);
  for (std::string colour; std::getline(stream, colour, ',');) {
    const std::size_t dash = colour.find('-');
    const unsigned long low = std::strtoul(colour.substr(0, dash).c_str(), nullptr, 16);
    const unsigned long high =
        dash == std::string::npos ? low : std::strtoul(colour.substr(dash + 1).c_str(), nullptr, 16);
    colours.push_back({low, high});
  }
  return colours;
}

int Colour(Display* display, int x, int y, const std::string& colours, double seconds) {
  unsigned long seen = 0;
  const bool found = AwaitColour(display, x, y, ParseColours(colours), DeadlineAfter(seconds), &seen);
  std::printf("%06lX\n", seen & 0xFFFFFFul);
  if (!found) std::fprintf(stderr, "xdrive: %d,%d did not show %s\n", x, y, colours.c_str());
  return found ? 0 : 1;
}

int Other(Display* display, int x, int y, int width, int height, unsigned long colour, double seconds) {
  const auto deadline = DeadlineAfter(seconds);
  int event_base = 0;
  int error_base = 0;
  if (XDamageQueryExtension(display, &event_base, &error_base) == 0) {
    std::fprintf(stderr, "xdrive: the display has no DAMAGE extension\n");
    return 1;
  }
  // As in AwaitColour: the damage is taken away before the rectangle is read.
  const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
  bool found = false;
  for (;;) {
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    found = HoldsOther(display, x, y, width, height, colour);
    if (found || !AwaitEvents(display, deadline)) break;
  }
  XDamageDestroy(display, damage);
  if (!found) std::fprintf(stderr, "xdrive: %dx%d+%d+%d shows only %06lX\n", width, height, x, y, colour);
  return found ? 0 : 1;
}

int Watch(Display* display, const std::string& title, int dx, int dy, unsigned long colour, double seconds) {
  const auto deadline = DeadlineAfter(seconds);
  const Window window = AwaitWindow(display, title, deadline);
  int x = 0;
  int y = 0;
  Window child = 0;
  unsigned long seen = 0;
  if (window == 0 || (XTranslateCoordinates(display, window, DefaultRootWindow(display), dx, dy, &x, &y, &child),
                      !AwaitColour(display, x, y, {{colour, colour}}, deadline, &seen))) {
    std::fprintf(stderr, "xdrive: the colour did not show in \"%s\"\n", title.c_str());
    return 1;
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
  return 0;
}

int Click(Display* display, int x, int y) {
  // The server takes the events in the order they are sent, each after the one before.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  return 0;
}

int Close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

void PressKeysym(Display* display, KeySym sym, bool press) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (code != 0) XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
  XSync(display, False);
}

int Key(Display* display, const std::string& keys) {
  std::vector<KeySym> held;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = keys.find('+', start);
    std::string name = keys.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    if (name == "ctrl") name = "Control_L";
    if (name == "alt") name = "Alt_L";
    if (name == "shift") name = "Shift_L";
    const KeySym sym = XStringToKeysym(name.c_str());
    if (sym == NoSymbol) {
      std::fprintf(stderr, "xdrive: no key \"%s\"\n", name.c_str());
      return 2;
    }
    held.push_back(sym);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  for (const KeySym sym : held) PressKeysym(display, sym, true);
  for (auto it = held.rbegin(); it != held.rend(); ++it) PressKeysym(display, *it, false);
  return 0;
}

int Type(Display* display, const std::string& text) {
  const KeySym shift = XStringToKeysym("Shift_L");
  for (const char c : text) {
    // Printable ASCII characters are their own key symbols.
    const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) {
      std::fprintf(stderr, "xdrive: cannot type \"%c\"\n", c);
      return 2;
    }
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym;
    if (shifted) PressKeysym(display, shift, true);
    PressKeysym(display, sym, true);
    PressKeysym(display, sym, false);
    if (shifted) PressKeysym(display, shift, false);
  }
  return 0;
}

// Windows come and go while they are searched; a request about one that is gone is no fault.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // xvfb-run starts the scripts once its display takes connections; the server runs with -noreset,
  // so it never refuses a client between two others.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xdrive: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  int result = 2;
  if (command == "find" && argc == 4) {
    result = Find(display, argv[2], std::atof(argv[3]));
  } else if (command == "gone" && argc == 4) {
    result = Gone(display, argv[2], std::atof(argv[3]));
  } else if (command == "click" && argc == 4) {
    result = Click(display, std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (command == "watch" && argc == 7) {
    result = Watch(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::strtoul(argv[5], nullptr, 16),
                   std::atof(argv[6]));
  } else if (command == "colour" && argc == 6) {
    result = Colour(display, std::atoi(argv[2]), std::atoi(argv[3]), argv[4], std::atof(argv[5]));
  } else if (command == "other" && argc == 8) {
    result = Other(display, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                   std::strtoul(argv[6], nullptr, 16), std::atof(argv[7]));
  } else if (command == "key" && argc == 3) {
    result = Key(display, argv[2]);
  } else if (command == "type" && argc == 3) {
    result = Type(display, argv[2]);
  } else if (command == "close" && argc == 3) {
    result = Close(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)));
  } else {
    std::fprintf(stderr,
                 "usage: xdrive find <title> <seconds> | gone <title> <seconds> | click <x> <y> | close <id> | key "
                 "<keys> | type <text>"
                 " | watch <title> <dx> <dy> <RRGGBB> <seconds> | colour <x> <y> <colours> <seconds>"
                 " | other <x> <y> <width> <height> <RRGGBB> <seconds>\n");
  }
  XCloseDisplay(display);
  return result;
}
