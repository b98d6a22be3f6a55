// How the program ends when X takes its window or its connection away: an
// end that is always clean, never Xlib's exit or a request to a dead display.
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

// The X windows under watch, the primary monitor's first; an empty list
// forgets them. A window xscreensaver hands over is `foreign`: when it goes,
// the program ends with exit code 1. So does a window of our own destroyed
// from outside, unless the screen is held (x11_set_held): then it only
// counts as lost, and the backend makes its windows again.
void x11_watch(const std::vector<unsigned long>& windows, bool foreign);
void x11_set_held(bool held);
bool x11_is_watched(unsigned long window);
bool x11_window_lost();
// The window under watch is gone (DestroyNotify, or an error naming it).
void x11_window_gone(unsigned long window);

}  // namespace plat
