// The X window behind an SDL window.
#include "platform/backends/sdl/x11_window.h"

#include <SDL2/SDL_syswm.h>

namespace plat {

XWindow x_window_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return XWindow{info.info.x11.display, info.info.x11.window};
}

}  // namespace plat
