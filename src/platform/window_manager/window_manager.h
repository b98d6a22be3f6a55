// What the rest of the platform asks of the window manager (user.cpp) and
// the keyboard driver (input.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace plat::internal {

// The client area of a window in screen coordinates.
bool window_client_on_screen(Hwnd hwnd, Rect* out);
// The colour a window class erases with.
Hbrush window_background(Hwnd hwnd);
// The window itself for a top-level window, else the top-level window it
// sits in.
Hwnd top_level_of(Hwnd hwnd);
// The screen rectangles of the visible top-level windows in front of the
// top-level window of `hwnd`: what its drawing must not cover.
void windows_in_front(Hwnd hwnd, std::vector<Rect>* out);
void visible_top_levels(std::vector<Hwnd>* out);
const char* class_name_of(Hwnd hwnd);

// The key was held down as of the key messages taken from the queue.
bool key_held(std::uint16_t vk);

}  // namespace plat::internal
