// Following the X screen's monitors as RandR changes them: a screen grown or
// shrunk, an output added or taken away.
#pragma once

#include <SDL2/SDL.h>

#include <vector>

#include "platform/types.h"

namespace plat {

// Asks for RandR's notices of changes on the screen of the window's X
// connection. False without RandR. Once for each connection.
bool x11_watch_screens(SDL_Window* window);
// Whether a notice of a change of the screen or its monitors came since
// the last call; Xlib's own idea of the screen's size is up to date with it.
bool x11_take_screen_change();
// The monitors of the window's screen as RandR has them now, in desktop
// pixels, the primary one first; the whole screen when RandR lists none.
std::vector<Rect> x11_monitors(SDL_Window* window);

}  // namespace plat
