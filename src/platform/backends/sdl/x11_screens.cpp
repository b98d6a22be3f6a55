// The screen's monitors through RandR, and its notices of their changes.
#include "platform/backends/sdl/x11_screens.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/backends/sdl/x11_events.h"
#include "platform/backends/sdl/x11_window.h"

namespace plat {

namespace {

::Display* watched_display = nullptr;
// Stays -1 until x11_watch_screens finds RandR, which it does before it taps any event with
// screen_changed.
int randr_event_base = -1;
bool changed = false;

// Xlib's own idea of the screen's size follows the change; SDL sees the
// event too.
bool screen_changed(void*, const _XEvent& event) {
  // RandR numbers its events from a base the server assigns. RRNotify comes here too, but skips
  // the update and only raises the flag.
  if (event.type == randr_event_base + RRScreenChangeNotify) {
    XEvent copy = event;
    XRRUpdateConfiguration(&copy);
  }
  changed = true;
  return true;
}

}  // namespace

bool x11_watch_screens(SDL_Window* window) {
  const XWindow x = x_window_of(window);
  if (!x.display) return false;
  // A repeated call on the same connection stops here, so the handlers are not tapped twice.
  if (x.display == watched_display) return true;
  int error_base = 0;
  if (!XRRQueryExtension(x.display, &randr_event_base, &error_base)) return false;
  watched_display = x.display;
  x11_tap_events(x.display, randr_event_base + RRScreenChangeNotify, screen_changed, nullptr);
  x11_tap_events(x.display, randr_event_base + RRNotify, screen_changed, nullptr);
  XRRSelectInput(x.display, DefaultRootWindow(x.display),
                 RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  // Xlib only buffers the request; the flush sends it without waiting for later traffic.
  XFlush(x.display);
  return true;
}

bool x11_take_screen_change() {
  // Reading clears the flag, so several notices between two calls count as one change.
  const bool was = changed;
  changed = false;
  return was;
}

std::vector<Rect> x11_monitors(SDL_Window* window) {
  std::vector<Rect> out;
  const XWindow x = x_window_of(window);
  if (!x.display) return out;
  ::Window root = DefaultRootWindow(x.display);
  int count = 0;
  if (XRRMonitorInfo* monitors = XRRGetMonitors(x.display, root, True, &count)) {
    for (int i = 0; i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      if (m.width <= 0 || m.height <= 0) continue;
      // Right and bottom are exclusive: a monitor at x 1920, 1280 wide, spans 1920 to 3200.
      const Rect r{m.x, m.y, m.x + m.width, m.y + m.height};
      if (m.primary)
        out.insert(out.begin(), r);
      else
        out.push_back(r);
    }
    XRRFreeMonitors(monitors);
  }
  // Also reached when each listed monitor had no area; if the attributes fail too, the list stays
  // empty.
  if (out.empty()) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x.display, root, &attributes))
      out.push_back(Rect{0, 0, attributes.width, attributes.height});
  }
  return out;
}

}  // namespace plat
