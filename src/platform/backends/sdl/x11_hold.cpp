// The grabs and re-raising of the windows that hold the screen.
#include "platform/backends/sdl/x11_hold.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>

#include "platform/backends/sdl/x11_exit.h"
#include "platform/backends/sdl/x11_window.h"

namespace plat {

namespace {

// The least time between two looks: raising and grabbing make events of
// their own, which must not keep the guard busy.
constexpr std::uint64_t check_spacing_us = 50'000;

}  // namespace

void X11ScreenHold::watch(const std::vector<SDL_Window*>& windows, bool foreign) {
  windows_ = windows;
  foreign_ = foreign;
  homes_.assign(windows.size(), Home{});
  std::vector<unsigned long> ids;
  for (SDL_Window* window : windows_) ids.push_back(x_window_of(window).window);
  x11_watch(ids, foreign);
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    const XWindow x = x_window_of(windows_[i]);
    if (!x.display) continue;
    // The X events SDL has no event of its own for: the window destroyed
    // or covered. Our own event mask on the window, added to SDL's.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x.display, x.window, &attributes)) {
      long mask = attributes.your_event_mask | StructureNotifyMask;
      if (!foreign) mask |= VisibilityChangeMask;
      XSelectInput(x.display, x.window, mask);
    }
    Home& home = homes_[i];
    SDL_GetWindowPosition(windows_[i], &home.x, &home.y);
    SDL_GetWindowSize(windows_[i], &home.w, &home.h);
  }
  due_ = true;
}

void X11ScreenHold::set_hold(bool on) {
  if (on == hold_) return;
  hold_ = on;
  x11_set_held(on);
  // A window the window manager does not manage cannot be switched away
  // from, hidden with the desktop or left on another desktop; the windows
  // are made that way from the start when the screen is held by then.
  SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, on ? "1" : "0");
  due_ = true;
  if (!on && !foreign_) ungrab();
}

void X11ScreenHold::ungrab() {
  grabbed_ = false;
  const XWindow x = windows_.empty() ? XWindow{} : x_window_of(windows_[0]);
  if (!x.display) return;
  XUngrabKeyboard(x.display, CurrentTime);
  XUngrabPointer(x.display, CurrentTime);
  XFlush(x.display);
}

void X11ScreenHold::suspend() {
  if (!holding() || foreign_ || suspended_) return;
  suspended_ = true;
  ungrab();
}

void X11ScreenHold::resume() {
  suspended_ = false;
  due_ = true;
}

void X11ScreenHold::handle(const SDL_Event& event) {
  if (windows_.empty()) return;
  if (event.type == SDL_SYSWMEVENT) {
    const SDL_SysWMmsg* msg = event.syswm.msg;
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = msg->msg.x11.event;
    switch (x.type) {
      case DestroyNotify:
        if (x11_is_watched(x.xdestroywindow.window)) x11_window_gone(x.xdestroywindow.window);
        break;
      case UnmapNotify:
      case ConfigureNotify:
        due_ = true;
        break;
      case ReparentNotify:
        // Inside another client's window ours is off the screen and its
        // grabs are gone: it goes back to the root at once.
        if (holding() && !foreign_ && x11_is_watched(x.xreparent.window)) take_back(x.xreparent.window);
        break;
      case VisibilityNotify:
        if (x.xvisibility.state != VisibilityUnobscured) due_ = true;
        break;
      case FocusOut:
        // A grab of ours moves the focus too (NotifyGrab); that takes nothing.
        if (x.xfocus.mode == NotifyNormal || x.xfocus.mode == NotifyWhileGrabbed) due_ = true;
        break;
      default:
        break;
    }
    return;
  }
  if (event.type != SDL_WINDOWEVENT) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
    // SDL lets go of the grabs whenever the focus comes or goes.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_CLOSE:
      due_ = true;
      break;
    default:
      break;
  }
}

void X11ScreenHold::check(std::uint64_t now_us) {
  if (!holding() || foreign_ || suspended_) return;
  if (now_us < next_allowed_us_ || (!due_ && now_us < next_check_us_)) return;
  due_ = false;
  next_allowed_us_ = now_us + check_spacing_us;
  next_check_us_ = now_us + X11ScreenHold::check_period_us;
  reassert();
}

bool X11ScreenHold::lost() const { return !windows_.empty() && x11_window_lost(); }

void X11ScreenHold::forget_lost() {
  // SDL waits for a shown window to be unmapped before destroying it, which
  // a window that no longer exists never is: each wait gets the event it
  // waits for. Where SDL does not wait, it finds no window for the event.
  for (SDL_Window* window : windows_) {
    const XWindow x = x_window_of(window);
    if (!x.display) continue;
    XEvent event{};
    event.type = UnmapNotify;
    event.xunmap.display = x.display;
    event.xunmap.event = x.window;
    event.xunmap.window = x.window;
    XPutBackEvent(x.display, &event);
  }
  watch({}, false);
}

void X11ScreenHold::take_back(unsigned long window) {
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    const XWindow x = x_window_of(windows_[i]);
    if (!x.display || x.window != window) continue;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.display, x.window, &root, &parent, &children, &count)) return;  // the handler has seen why
    if (children) XFree(children);
    if (parent != root) {
      XReparentWindow(x.display, x.window, root, homes_[i].x, homes_[i].y);
      XMapRaised(x.display, x.window);
      XFlush(x.display);
      due_ = true;
    }
    return;
  }
}

void X11ScreenHold::reassert() {
  bool all_viewable = true;
  ::Display* display = nullptr;
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    const XWindow x = x_window_of(windows_[i]);
    if (!x.display) continue;
    display = x.display;
    take_back(x.window);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x.display, x.window, &attributes)) return;  // the handler has seen why
    if (attributes.map_state != IsViewable) {
      XMapRaised(x.display, x.window);
      all_viewable = false;
    } else {
      XRaiseWindow(x.display, x.window);
    }
    int root_x = 0, root_y = 0;
    ::Window child = 0;
    XTranslateCoordinates(x.display, x.window, attributes.root, 0, 0, &root_x, &root_y, &child);
    const Home& home = homes_[i];
    if (root_x != home.x || root_y != home.y || attributes.width != home.w || attributes.height != home.h)
      XMoveResizeWindow(x.display, x.window, home.x, home.y, unsigned(home.w), unsigned(home.h));
  }
  // The primary monitor's window, raised last, takes the keyboard; the
  // pointer is ours on every monitor, since our windows cover them all.
  const XWindow first = windows_.empty() ? XWindow{} : x_window_of(windows_[0]);
  if (!first.display) return;
  if (windows_.size() > 1) XRaiseWindow(first.display, first.window);
  XSync(first.display, False);
  XWindowAttributes attributes;
  if (all_viewable && XGetWindowAttributes(first.display, first.window, &attributes) &&
      attributes.map_state == IsViewable) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(first.display, &focus, &revert);
    if (!x11_is_watched(focus)) XSetInputFocus(first.display, first.window, RevertToParent, CurrentTime);
    const int keyboard = XGrabKeyboard(first.display, first.window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    const int pointer =
        XGrabPointer(first.display, first.window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    grabbed_ = keyboard == GrabSuccess && pointer == GrabSuccess;
    if (!grabbed_) {
      // Another client holds them: it gets what is typed until it lets go.
      if (!told_ungrabbed_) {
        told_ungrabbed_ = true;
        std::fprintf(stderr, "orvale: another client holds the %s; keys may reach it until it lets go\n",
                     keyboard != GrabSuccess && pointer != GrabSuccess ? "keyboard and the pointer"
                     : keyboard != GrabSuccess                         ? "keyboard"
                                                                       : "pointer");
      }
      due_ = true;
    }
  } else {
    grabbed_ = false;
    due_ = true;  // not back on the screen yet: again at the next look
  }
  XFlush(display ? display : first.display);
}

}  // namespace plat
