// Hooks on Xlib's conversion of events from the wire, which sees each one
// as it joins the queue: the taps of extension events, and the thinning of
// a flood of modifier key events.
#include "platform/backends/sdl/x11_events.h"

// Before Xlibint.h, whose min and max macros would break them.
#include <algorithm>
#include <cstddef>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/keysym.h>

#include "platform/backends/sdl/x11_window.h"

namespace plat {

namespace {

using WireToEvent = Bool (*)(::Display*, XEvent*, xEvent*);

// One connection is hooked, SDL's; Xlib calls the hook with the
// connection locked, so these need no lock of their own.
::Display* hooked = nullptr;
WireToEvent previous_press = nullptr;
WireToEvent previous_release = nullptr;
// The run of one modifier key that ends the queue: the queue element of
// its last event, that element's serial number, and how many it kept.
_XQEvent* run_tail = nullptr;
unsigned long run_serial = 0;
int run_length = 0;

// The keys whose presses and releases change nothing but their own state,
// found once when the hook is set: the hook may not ask the server anything.
// Lock keys toggle a state with every press and are never among them.
bool plain_modifier[256] = {};

void find_plain_modifiers(::Display* display) {
  static constexpr KeySym modifiers[] = {XK_Shift_L, XK_Shift_R, XK_Control_L,       XK_Control_R, XK_Alt_L,
                                         XK_Alt_R,   XK_Meta_L,  XK_Meta_R,          XK_Super_L,   XK_Super_R,
                                         XK_Hyper_L, XK_Hyper_R, XK_ISO_Level3_Shift};
  for (bool& b : plain_modifier) b = false;
  for (KeySym sym : modifiers)
    if (const KeyCode code = XKeysymToKeycode(display, sym)) plain_modifier[code] = true;
}

// Converts as Xlib would; then a modifier event that continues a run of
// two or more at the end of the queue takes the place of the run's last
// one instead of joining the queue (false: nothing is queued).
Bool key_from_wire(::Display* display, XEvent* event, xEvent* wire) {
  const WireToEvent previous = (wire->u.u.type & 0x7f) == KeyPress ? previous_press : previous_release;
  if (!previous || !previous(display, event, wire)) return False;
  if (display != hooked || event->xkey.keycode > 255 || !plain_modifier[event->xkey.keycode]) {
    run_length = 0;
    return True;
  }
  _XQEvent* tail = display->tail;
  const bool continues = run_length > 0 && tail && tail == run_tail && tail->qserial_num == run_serial &&
                         tail->event.xkey.keycode == event->xkey.keycode &&
                         tail->event.xkey.window == event->xkey.window;
  if (continues && run_length >= 2) {
    tail->event = *event;
    return False;
  }
  run_length = continues ? run_length + 1 : 1;
  // Xlib converts into the element it is about to queue, and numbers it next.
  run_tail = reinterpret_cast<_XQEvent*>(reinterpret_cast<char*>(event) - offsetof(_XQEvent, event));
  run_serial = display->next_event_serial_num;
  return True;
}

// One hook a connection and event type, over the converter it found; the
// taps on them. Xlib calls the hooks with the connection locked.
struct Hook {
  ::Display* display;
  int type;
  WireToEvent previous;
};
struct Tap {
  ::Display* display;
  int type;
  XEventTap tap;
  void* context;
};
std::vector<Hook> hooks;
std::vector<Tap> taps;

Bool tapped_from_wire(::Display* display, XEvent* event, xEvent* wire) {
  const int type = wire->u.u.type & 0x7f;
  const auto hook = std::find_if(hooks.begin(), hooks.end(),
                                 [&](const Hook& h) { return h.display == display && h.type == type; });
  if (hook == hooks.end() || !hook->previous || !hook->previous(display, event, wire)) return False;
  bool keep = false;
  bool tapped = false;
  for (const Tap& t : taps) {
    if (t.display != display || t.type != type) continue;
    tapped = true;
    keep = t.tap(t.context, *event) || keep;
  }
  return keep || !tapped ? True : False;
}

}  // namespace

void x11_tap_events(void* display, int type, XEventTap tap, void* context) {
  auto* x = static_cast<::Display*>(display);
  if (!x || type <= 0 || type >= 128) return;
  XLockDisplay(x);
  const WireToEvent previous = XESetWireToEvent(x, type, tapped_from_wire);
  const auto hook = std::find_if(hooks.begin(), hooks.end(),
                                 [&](const Hook& h) { return h.display == x && h.type == type; });
  // A hook found in place is ours already; one of a connection gone, whose
  // address a new one has, is not.
  if (hook == hooks.end())
    hooks.push_back(Hook{x, type, previous});
  else if (previous != tapped_from_wire)
    hook->previous = previous;
  taps.push_back(Tap{x, type, tap, context});
  XUnlockDisplay(x);
}

void x11_untap_events(void* context) {
  for (std::size_t i = taps.size(); i-- > 0;) {
    const Tap t = taps[i];
    if (t.context != context) continue;
    taps.erase(taps.begin() + std::ptrdiff_t(i));
    const bool more = std::any_of(taps.begin(), taps.end(),
                                  [&](const Tap& o) { return o.display == t.display && o.type == t.type; });
    if (more) continue;
    const auto hook = std::find_if(hooks.begin(), hooks.end(),
                                   [&](const Hook& h) { return h.display == t.display && h.type == t.type; });
    if (hook == hooks.end()) continue;
    XLockDisplay(t.display);
    XESetWireToEvent(t.display, t.type, hook->previous);
    XUnlockDisplay(t.display);
    hooks.erase(hook);
  }
}

void x11_thin_modifier_floods(SDL_Window* window) {
  const XWindow x = x_window_of(window);
  if (!x.display || x.display == hooked) return;
  find_plain_modifiers(x.display);
  XLockDisplay(x.display);
  hooked = x.display;
  run_length = 0;
  previous_press = XESetWireToEvent(x.display, KeyPress, key_from_wire);
  previous_release = XESetWireToEvent(x.display, KeyRelease, key_from_wire);
  XUnlockDisplay(x.display);
}

}  // namespace plat
