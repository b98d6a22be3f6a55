// How backends feed input into the platform. The platform turns it into
// queued messages for the active window, as the old keyboard and mouse
// drivers did: system keys (Alt, F10, Alt+key) become WM_SYSKEYDOWN, a key
// that makes a character carries it for translate_message.
#pragma once

#include <cstdint>

namespace plat {

// `ch` is the character the press makes as the backend knows it, or 0. The
// platform fills in what the old keyboard driver made by itself: Esc, Enter,
// Tab, Backspace and Space, letters and digits (by the Shift state), and the
// control characters of Ctrl+letter. A dead key (an accent waiting for its
// letter) passes its character with `dead_key` set; it becomes WM_DEADCHAR.
constexpr char32_t dead_key = 0x80000000u;
void input_key(std::uint16_t vk, bool down, char32_t ch);

// Absolute screen positions. Before the first move (or `input_cursor_at`)
// the cursor stands at the centre of the screen.
void input_mouse_move(int x, int y);
// Where the pointer already is when the backend starts: sets the position
// without a message, so a saver's first move is not taken for a jump.
void input_cursor_at(int x, int y);
// Where the pointer is, learnt only later (a browser tells it with the first
// move, or when the picture moved under it): the cursor goes there as a slow
// hand would move it, a few pixels a message, so that a window that measures
// the jump between two moves sees none, and takes the place as its own.
// False, and nothing moves, while no window is there to see it.
bool input_cursor_found(int x, int y);
enum class Button { left, right, middle };
void input_mouse_button(Button button, bool down);

// The program gained or lost the desktop's focus. Losing it forgets the keys
// held, whose releases the program will not see.
void input_activate(bool active);
// The window manager asks to close the program's window, or the desktop
// window of one of its windows (`window`): SC_CLOSE to it. A window a modal
// dialog disables takes none, as it takes no clicks.
void input_close_request(std::uintptr_t window = 0);

// The screen the program runs on took another size (a browser window was
// resized or went full screen): the display becomes a black one of that size
// with the same depth and palette, and every top-level window is told with
// WM_DISPLAYCHANGE. Refused (false) while a window that does not cover the
// whole screen is shown, such as a dialog whose saved pixels belong to the
// old screen: the backend offers the size again later.
bool input_screen_size(int width, int height);

}  // namespace plat
