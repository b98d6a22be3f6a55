// The X error and I/O error handlers and the end they lead to, the check of a
// window id handed over, and the bell.
#include "platform/backends/sdl/x11_exit.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/backends/sdl/x11_window.h"

namespace plat {

namespace {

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
void window_gone_now(unsigned long window) {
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
    window_gone_now(error->resourceid);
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

void x11_watch(const std::vector<unsigned long>& windows, bool foreign) {
  for (auto& w : watched) w = 0;
  for (std::size_t i = 0; i < windows.size() && i < max_watched; ++i) watched[i] = windows[i];
  window_lost = false;
  watched_foreign = foreign;
}

void x11_set_held(bool held) { watched_held = held; }

bool x11_is_watched(unsigned long window) { return is_watched(window); }

bool x11_window_lost() { return window_lost; }

void x11_window_gone(unsigned long window) { window_gone_now(window); }

void x11_bell(SDL_Window* window) {
  const XWindow x = x_window_of(window);
  if (!x.display) return;
  XBell(x.display, 0);
  XFlush(x.display);
}

}  // namespace plat
