// The X window behind an SDL window, for the few things SDL does not do.
#pragma once

#include <SDL2/SDL.h>
#include <X11/Xlib.h>

namespace plat {

struct XWindow {
  ::Display* display = nullptr;
  ::Window window = 0;
};

// The display and window of an SDL window on X11; empty for none or a
// window of another video driver.
XWindow x_window_of(SDL_Window* window);

}  // namespace plat
