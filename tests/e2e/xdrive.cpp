// Plays the user for the end-to-end tests on an X display without a window manager:
//   xdrive find <title> <seconds>   waits for a mapped top-level window with this title and
//                                   prints "<id> <x> <y> <width> <height>" (screen coordinates)
//   xdrive click <x> <y>            clicks the left mouse button at a screen point
//   xdrive close <id>               asks the window to close, as its close button would
//   xdrive key <keys>               presses and releases keys, "+" joining those held together
//                                   (X key names: "ctrl+d", "Return", "Tab")
//   xdrive type <text>              types ASCII text, with Shift where a character needs it
//   xdrive watch <title> <dx> <dy> <RRGGBB> <seconds>
//                                   waits for the window, then for its point dx,dy to show the
//                                   colour, polling every few milliseconds; prints the wall-clock
//                                   time of the match in milliseconds since the epoch
// Exits 1 when the display cannot be opened or the window does not appear in time.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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

Window FindMapped(Display* display, const std::string& title) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) == 0) continue;
    if (attributes.map_state == IsViewable && WindowTitle(display, children[i]) == title) found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

int Find(Display* display, const std::string& title, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (const Window window = FindMapped(display, title)) {
      XWindowAttributes attributes{};
      XGetWindowAttributes(display, window, &attributes);
      int x = 0;
      int y = 0;
      Window child = 0;
      XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
      std::printf("%lu %d %d %d %d\n", static_cast<unsigned long>(window), x, y, attributes.width, attributes.height);
      return 0;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "xdrive: no window \"%s\"\n", title.c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

unsigned long PixelAt(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return ~0ul;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
  XDestroyImage(image);
  return pixel;
}

int Watch(Display* display, const std::string& title, int dx, int dy, unsigned long colour, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  Window window = 0;
  int x = 0;
  int y = 0;
  for (;;) {
    if (window == 0 && (window = FindMapped(display, title)) != 0) {
      Window child = 0;
      XTranslateCoordinates(display, window, DefaultRootWindow(display), dx, dy, &x, &y, &child);
    }
    if (window != 0 && PixelAt(display, x, y) == colour) {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
      return 0;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "xdrive: the colour did not show in \"%s\"\n", title.c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(window == 0 ? 5 : 2));
  }
}

int Click(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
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
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  for (auto it = held.rbegin(); it != held.rend(); ++it) PressKeysym(display, *it, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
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
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// Windows come and go while they are searched; a request about one that is gone is no fault.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  Display* display = XOpenDisplay(nullptr);
  for (int attempt = 0; display == nullptr && attempt < 20; ++attempt) {
    // The display may still be starting when the first request comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display = XOpenDisplay(nullptr);
  }
  if (display == nullptr) {
    std::fprintf(stderr, "xdrive: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  int result = 2;
  if (command == "find" && argc == 4) {
    result = Find(display, argv[2], std::atof(argv[3]));
  } else if (command == "click" && argc == 4) {
    result = Click(display, std::atoi(argv[2]), std::atoi(argv[3]));
  } else if (command == "watch" && argc == 7) {
    result = Watch(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::strtoul(argv[5], nullptr, 16),
                   std::atof(argv[6]));
  } else if (command == "key" && argc == 3) {
    result = Key(display, argv[2]);
  } else if (command == "type" && argc == 3) {
    result = Type(display, argv[2]);
  } else if (command == "close" && argc == 3) {
    result = Close(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 10)));
  } else {
    std::fprintf(stderr,
                 "usage: xdrive find <title> <seconds> | click <x> <y> | close <id> | key <keys> | type <text>"
                 " | watch <title> <dx> <dy> <RRGGBB> <seconds>\n");
  }
  XCloseDisplay(display);
  return result;
}
