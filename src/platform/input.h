// How backends feed input into the platform. The platform turns it into
// queued messages for the active window, as the old keyboard and mouse
// drivers did: system keys (Alt, F10, Alt+key) become WM_SYSKEYDOWN, a key
// that makes a character carries it for translate_message.
#pragma once

#include <cstdint>

namespace plat {

void input_key(std::uint16_t vk, bool down, char32_t ch);
void input_mouse_move(int x, int y);
enum class Button { left, right, middle };
void input_mouse_button(Button button, bool down);
void input_activate(bool active);
void input_close_request();  // the window manager asks to close: SC_CLOSE

}  // namespace plat
