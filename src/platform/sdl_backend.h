// The backend of a real desktop: an SDL window, real input, presenting.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/backend.h"
#include "platform/display.h"

namespace plat {

struct SdlOptions {
  // Draw into this existing X window (xscreensaver hands one over); 0 makes a
  // borderless fullscreen window on the primary display.
  std::uint64_t foreign_window = 0;
  bool root_window = false;
  // Size of the emulated display; width 0 takes the display's own size.
  DisplaySpec spec{0, 0, 8};
};

// Null when no display can be opened. On success `spec` holds the size the
// emulated display must have.
std::unique_ptr<Backend> make_sdl_backend(SdlOptions& options);

}  // namespace plat
