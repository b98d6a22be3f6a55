// Thinning a flood of modifier key events as it comes off the X connection,
// so that a key pressed after the flood is seen at once.
#pragma once

#include <SDL2/SDL.h>

namespace plat {

// From now on the X connection of the window cuts every unbroken run of
// presses and releases of one modifier key (Shift, Ctrl, Alt, Super and
// the like; never a lock key) that waits in its queue to the run's first
// and last event: the press it started with and the state it ends in are
// kept. SDL looks through the whole queue for every key release, which
// makes a long queue cost its square. Once for each connection; nothing
// for a window of another video driver.
void x11_thin_modifier_floods(SDL_Window* window);

}  // namespace plat
