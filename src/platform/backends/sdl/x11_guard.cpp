// The X11 guards of the SDL backend: X error and I/O error handlers, the
// check of a window id handed over, and the grabs and re-raising of a
// window that holds the screen.
#include "platform/backends/sdl/x11_guard.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>

namespace plat {

namespace {

// The least time between two looks: raising and grabbing make events of
// their own, which must not keep the guard busy.
constexpr std::uint64_t check_spacing_us = 50'000;

// What the handlers know of the window under watch. Xlib calls them from
// whichever thread used the connection, so they are atomics.
constexpr std::size_t max_watched = 16;
std::atomic<unsigned long> watched[max_watched];
std::atomic<bool> watched_foreign{false};
std::atomic<bool> watched_held{false};
std::atomic<bool> window_lost{false};
const std::atomic<bool>* end_requested = nullptr;

void end_now(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

// An end already asked for wins: xscreensaver, say, sends SIGTERM and takes
// its window away at once, and the window's end may well be seen first. So
// a loss waits a moment for the signal's thread to tell of a request.
bool ending() {
  constexpr int looks = 40;
  constexpr long look_ns = 5'000'000;  // 0.2 s in all
  for (int i = 0; i < looks && end_requested; ++i) {
    if (*end_requested) return true;
    timespec pause{0, look_ns};
    ::nanosleep(&pause, nullptr);
  }
  return end_requested && *end_requested;
}

// The window under watch is gone: a window we were handed ends the run, and
// so does our own unless it holds the screen; then a new one is made.
void window_gone(unsigned long window) {
  if (!watched_foreign && watched_held) {
    window_lost = true;
    return;
  }
  if (ending()) end_now(0);
  if (watched_foreign)
    std::fprintf(stderr, "orvale: the X window 0x%lx is gone\n", window);
  else
    std::fprintf(stderr, "orvale: the saver's window was destroyed from outside\n");
  end_now(1);
}

bool is_watched(unsigned long window) {
  if (window == 0) return false;
  for (const auto& w : watched)
    if (w == window) return true;
  return false;
}

int on_x_error(::Display*, XErrorEvent* error) {
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && is_watched(error->resourceid))
    window_gone(error->resourceid);
  return 0;
}

// Xlib would exit() after this returns, and static destructors would then
// tear SDL down on a dead connection: nothing more may touch X.
int on_x_io_error(::Display* display) {
  if (ending()) end_now(0);
  const char* name = display ? DisplayString(display) : nullptr;
  std::fprintf(stderr, "orvale: lost the connection to the X server%s%s\n", name ? " " : "",
               name ? name : "");
  end_now(1);
  return 0;
}

struct XWindow {
  ::Display* display = nullptr;
  ::Window window = 0;
};

XWindow x_window_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return XWindow{info.info.x11.display, info.info.x11.window};
}

}  // namespace

void x11_install_handlers() {
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
}

void x11_set_end_requested(const std::atomic<bool>* asked) { end_requested = asked; }

bool x11_window_exists(std::uint64_t id, std::string* display) {
  ::Display* probe = XOpenDisplay(nullptr);
  if (display) *display = probe ? DisplayString(probe) : (SDL_getenv("DISPLAY") ? SDL_getenv("DISPLAY") : "");
  if (!probe) return false;
  XWindowAttributes attributes;
  const bool exists = XGetWindowAttributes(probe, ::Window(id), &attributes) != 0;
  XCloseDisplay(probe);
  return exists;
}

void X11Guard::watch(const std::vector<SDL_Window*>& windows, bool foreign) {
  for (auto& w : watched) w = 0;
  windows_ = windows;
  foreign_ = foreign;
  homes_.assign(windows.size(), Home{});
  window_lost = false;
  watched_foreign = foreign;
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    const XWindow x = x_window_of(windows_[i]);
    if (!x.display) continue;
    if (i < max_watched) watched[i] = x.window;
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

void X11Guard::set_hold(bool on) {
  if (on == hold_) return;
  hold_ = on;
  watched_held = on;
  // A window the window manager does not manage cannot be switched away
  // from, hidden with the desktop or left on another desktop; the windows
  // are made that way from the start when the screen is held by then.
  SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, on ? "1" : "0");
  due_ = true;
  if (!on && !foreign_) ungrab();
}

void X11Guard::ungrab() {
  const XWindow x = windows_.empty() ? XWindow{} : x_window_of(windows_[0]);
  if (!x.display) return;
  XUngrabKeyboard(x.display, CurrentTime);
  XUngrabPointer(x.display, CurrentTime);
  XFlush(x.display);
}

void X11Guard::suspend() {
  if (!holding() || foreign_ || suspended_) return;
  suspended_ = true;
  ungrab();
}

void X11Guard::resume() {
  suspended_ = false;
  due_ = true;
}

void X11Guard::handle(const SDL_Event& event) {
  if (windows_.empty()) return;
  if (event.type == SDL_SYSWMEVENT) {
    const SDL_SysWMmsg* msg = event.syswm.msg;
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = msg->msg.x11.event;
    switch (x.type) {
      case DestroyNotify:
        if (is_watched(x.xdestroywindow.window)) window_gone(x.xdestroywindow.window);
        break;
      case UnmapNotify:
      case ConfigureNotify:
        due_ = true;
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

void X11Guard::check(std::uint64_t now_us) {
  if (!holding() || foreign_ || suspended_) return;
  if (now_us < next_allowed_us_ || (!due_ && now_us < next_check_us_)) return;
  due_ = false;
  next_allowed_us_ = now_us + check_spacing_us;
  next_check_us_ = now_us + X11Guard::check_period_us;
  reassert();
}

bool X11Guard::lost() const { return !windows_.empty() && window_lost; }

void X11Guard::forget_lost() {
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

void X11Guard::reassert() {
  bool all_viewable = true;
  ::Display* display = nullptr;
  for (std::size_t i = 0; i < windows_.size(); ++i) {
    const XWindow x = x_window_of(windows_[i]);
    if (!x.display) continue;
    display = x.display;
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
    if (!is_watched(focus)) XSetInputFocus(first.display, first.window, RevertToParent, CurrentTime);
    XGrabKeyboard(first.display, first.window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    XGrabPointer(first.display, first.window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                 GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  } else {
    due_ = true;  // not back on the screen yet: again at the next look
  }
  XFlush(display ? display : first.display);
}

void x11_bell(SDL_Window* window) {
  if (!window) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XBell(info.info.x11.display, 0);
  XFlush(info.info.x11.display);
}

}  // namespace plat
