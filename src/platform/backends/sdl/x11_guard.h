// What the SDL backend needs of X11 itself: an end that is always clean when
// the window or the connection goes away, and a window that holds the
// screen (grabs, raised and mapped again at once) while a password is set.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Installs the X error and I/O error handlers for the whole process (Xlib
// has one of each). Call once SDL has opened its X connection. From then on
// an X error is an ordinary event, never Xlib's exit: errors about the
// window under watch end the program (below), any other one is the failed
// request's own business. A lost connection ends the program at once with
// one line on standard error and exit code 1, without another X call, so
// that no destructor is left to talk to a dead display.
void x11_install_handlers();
// While `*asked` holds, the program has been asked to end (a signal): a
// window or connection lost meanwhile is part of that end, exit code 0.
void x11_set_end_requested(const std::atomic<bool>* asked);

// Whether `id` names a window on the X display SDL uses; `display` gets the
// display's name either way. Asked on a connection of its own, before SDL
// is handed the id.
bool x11_window_exists(std::uint64_t id, std::string* display);

// Rings the bell of the X display the window is on; nothing for a window
// elsewhere (or none).
void x11_bell(SDL_Window* window);

class X11Guard {
 public:
  // How often a held screen is looked at when nothing says it was touched:
  // events can be missed (a grab taken over by another client sends none).
  static constexpr std::uint64_t check_period_us = 250'000;

  // The windows to watch, the primary monitor's first; none forgets them
  // (before they are destroyed on purpose). A window xscreensaver hands over
  // is `foreign`: when it goes, the program ends with exit code 1. So does a
  // window of our own that is destroyed from outside, unless the screen is
  // held: then `lost` tells the backend to make the windows again.
  void watch(const std::vector<SDL_Window*>& windows, bool foreign);
  const std::vector<SDL_Window*>& windows() const { return windows_; }
  // While on, our own windows hold the screen: the keyboard and the pointer
  // are grabbed (events for our windows still arrive as ever), and each
  // window is mapped, raised, put back over its monitor and the focus given
  // back whenever something takes any of it away.
  void set_hold(bool on);
  bool holding() const { return hold_ && !windows_.empty(); }
  // Lets go of the grabs for a while (a message box of a window of its own
  // must get its input); resume takes them again.
  void suspend();
  void resume();

  // Every SDL event passes here first; SDL_SYSWMEVENT carries the X events
  // SDL has no event of its own for.
  void handle(const SDL_Event& event);
  // Takes back what was taken away; called often, it asks the X server no
  // more than a few times a second.
  void check(std::uint64_t now_us);
  // A window of our own was destroyed from outside while the screen is held.
  bool lost() const;
  // Stops watching after a loss, so that the windows can be destroyed on
  // our side without waiting for an X server that will never answer for
  // the one that is gone.
  void forget_lost();

 private:
  struct Home {
    int x = 0, y = 0, w = 0, h = 0;
  };
  void reassert();
  void ungrab();

  std::vector<SDL_Window*> windows_;
  std::vector<Home> homes_;
  bool foreign_ = false;
  bool hold_ = false;
  bool suspended_ = false;
  bool due_ = false;
  std::uint64_t next_check_us_ = 0;
  std::uint64_t next_allowed_us_ = 0;
};

}  // namespace plat
