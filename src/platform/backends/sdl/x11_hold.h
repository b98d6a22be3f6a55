// A window that holds the X screen while a password is set: the keyboard and
// the pointer grabbed, and the window mapped, raised and put back at once
// whatever takes it away.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

namespace plat {

class X11ScreenHold {
 public:
  // How often a held screen is looked at when nothing says it was touched:
  // events can be missed (a grab taken over by another client sends none).
  static constexpr std::uint64_t check_period_us = 250'000;

  // The windows to watch, the primary monitor's first; none forgets them
  // (before they are destroyed on purpose). How their loss ends the program
  // is x11_watch's; while the screen is held, `lost` tells the backend to
  // make the windows again.
  void watch(const std::vector<SDL_Window*>& windows, bool foreign);
  const std::vector<SDL_Window*>& windows() const { return windows_; }
  // While on, our own windows hold the screen: the keyboard and the pointer
  // are grabbed (events for our windows still arrive as ever), and each
  // window is mapped, raised, put back over its monitor and the focus given
  // back whenever something takes any of it away.
  void set_hold(bool on);
  bool held() const { return hold_; }
  bool holding() const { return hold_ && !windows_.empty(); }
  // Whether the keyboard and the pointer were ours at the last look. While
  // they are not, what is typed may go to another client, and the screen
  // must not pose as locked: no input of ours may bring up the prompt.
  bool grabbed() const { return grabbed_; }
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
  // Puts a window of ours that another client has reparented back on the
  // root window and maps it again.
  void take_back(unsigned long window);
  void ungrab();

  std::vector<SDL_Window*> windows_;
  std::vector<Home> homes_;
  bool foreign_ = false;
  bool hold_ = false;
  bool suspended_ = false;
  bool due_ = false;
  bool grabbed_ = false;
  bool told_ungrabbed_ = false;
  std::uint64_t next_check_us_ = 0;
  std::uint64_t next_allowed_us_ = 0;
};

}  // namespace plat
