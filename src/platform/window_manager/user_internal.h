// Seams between the window manager (user.cpp) and the input drivers
// (input.cpp); nothing outside those two files includes this.
#pragma once

#include "platform/types.h"

namespace plat::user_internal {

// Queues an input message as the drivers make it: stamped with the time and
// the cursor position, `ch` kept for translate_message.
void post_input(Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam, char32_t ch);

// Where keys go: the focus window, else the active window, else the top
// visible window; 0 when there is none or it is disabled.
Hwnd keyboard_target();
// The window that activation and close requests concern: the active window,
// else the top visible window.
Hwnd active_target();
// The deepest visible window under the screen point, 0 for none or a
// disabled one (or one in a disabled window, which sets `refused`);
// `client` receives the point in that window's client area.
Hwnd window_at(Point screen, Point* client, bool* refused = nullptr);

// The mouse moved: the cursor position follows, kept on the screen, as the
// program sees it once it has taken the mouse messages before this move.
Point move_cursor(int x, int y);
// The latest position, ahead of the messages still waiting.
Point cursor_input_position();
// The key was down as of the key messages the program has taken.
bool key_seen_down(std::uint16_t vk);

}  // namespace plat::user_internal
