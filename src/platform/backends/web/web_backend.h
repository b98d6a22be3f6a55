// The web backend: the emulated display on the page's canvas, the browser's
// keyboard and mouse through emscripten's HTML5 callbacks, the page's clock,
// and waits that hand the browser its turn (Asyncify) so that it can show
// the canvas and deliver input meanwhile.
#pragma once

#include <memory>

#include "platform/backends/backend.h"
#include "platform/display/display.h"

namespace plat {

// The display that fills the page: its size in physical pixels, 8 bits.
DisplaySpec web_page_display();

// Registers the callbacks at once; the canvas shows with the first present.
// With `follow_page` the display takes the page's new size (web_page_display)
// when the page is resized or goes full screen.
std::unique_ptr<Backend> make_web_backend(bool follow_page);

}  // namespace plat
