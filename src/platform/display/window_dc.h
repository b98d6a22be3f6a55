// A drawing context on a window's client area (gdi.cpp), for the window
// manager's painting.
#pragma once

#include "platform/types.h"

namespace plat::internal {

Hdc open_window_dc(Hwnd hwnd);
void close_window_dc(Hdc hdc);

}  // namespace plat::internal
