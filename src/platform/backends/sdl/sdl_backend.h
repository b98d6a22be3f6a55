// The backend of a real desktop: an SDL window, real input, presenting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/display/monitor_layout.h"

namespace plat {

struct SdlOptions {
  // Draw into this existing X window (xscreensaver hands one over); 0 makes a
  // borderless fullscreen window on every monitor.
  std::uint64_t foreign_window = 0;
  bool root_window = false;
  // How the display is shown over several monitors.
  MonitorLayout layout = MonitorLayout::each;
  // Size of the emulated display; width 0 takes the size the layout needs
  // (the primary monitor's, or the whole desktop's for a span).
  DisplaySpec spec{0, 0, 8};
  // Show the frame rate and the load in a corner (xscreensaver's -fps).
  bool show_fps = false;
  // Why no backend could be made.
  std::string error;
  // The window to draw into does not exist.
  bool no_window = false;
};

// Null when no display can be opened. On success `spec` holds the size the
// emulated display must have.
//
// From then on SIGTERM, SIGINT and SIGHUP end the program at once with exit code 0,
// after giving back the window; the drawing loop need not look for them.
// The window itself appears with the first present, so a run that draws
// nothing shows nothing.
std::unique_ptr<Backend> make_sdl_backend(SdlOptions& options);

}  // namespace plat
