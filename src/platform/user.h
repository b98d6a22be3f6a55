// Windows, the message queue, painting, the cursor, resources and message
// boxes: the windowing services the saver is written against.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace plat {

// Classes. A class is looked up by name for an instance, then among the
// system classes (instance 0).
bool register_class(const WndClass& cls);
bool get_class_info(Hinstance instance, const char* class_name, WndClass* out);

// Windows. Extra bytes are kept in 4-byte slots, each wide enough for a pointer.
Hwnd create_window_ex(std::uint32_t ex_style, const char* class_name, const char* title, std::uint32_t style,
                      int x, int y, int width, int height, Hwnd parent, Hmenu menu, Hinstance instance,
                      void* param);
bool destroy_window(Hwnd hwnd);  // sends WM_DESTROY, then the window is gone
bool is_window(Hwnd hwnd);
bool show_window(Hwnd hwnd, int cmd);
void update_window(Hwnd hwnd);  // paints an invalid window at once
bool set_window_pos(Hwnd hwnd, Hwnd insert_after, int x, int y, int cx, int cy, unsigned flags);
bool is_topmost(Hwnd hwnd);
bool enable_window(Hwnd hwnd, bool enable);  // true when it was disabled before
bool is_window_enabled(Hwnd hwnd);
bool get_client_rect(Hwnd hwnd, Rect* out);
bool get_window_rect(Hwnd hwnd, Rect* out);
// Finds a window of the class (and title, when not null); also, when no
// title is asked for, a window that another running copy of the program has
// made (a handle of its own is then returned that no call other than this
// one knows). Class names and titles match without regard to case.
Hwnd find_window(const char* class_name, const char* title);
Hwnd get_active_window();
Hwnd set_active_window(Hwnd hwnd);
Hwnd get_focus();
Hwnd set_focus(Hwnd hwnd);
Hwnd get_parent(Hwnd hwnd);
bool is_window_visible(Hwnd hwnd);
// A window's text: a title, a control's label, an edit field's contents
// (UTF-8). Setting it sends WM_SETTEXT. get cuts on a character boundary and
// returns the length copied.
bool set_window_text(Hwnd hwnd, const char* text);
int get_window_text(Hwnd hwnd, char* buffer, int size);
// The mouse goes to this window wherever it is, until released.
Hwnd set_capture(Hwnd hwnd);
void release_capture();
Hwnd get_capture();

// Window data and procedures.
std::intptr_t get_window_long(Hwnd hwnd, int offset);
std::intptr_t set_window_long(Hwnd hwnd, int offset, std::intptr_t value);
WndProc get_window_proc(Hwnd hwnd);
WndProc set_window_proc(Hwnd hwnd, WndProc proc);  // returns the previous one
std::int32_t call_window_proc(WndProc proc, Hwnd hwnd, std::uint16_t message, std::uint16_t wparam,
                              std::int32_t lparam);
std::int32_t def_window_proc(Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam);

// The queue. A WM_PAINT is made for an invalid window only when no other
// message waits; peek and get then report it like a queued message.
bool post_message(Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam);
std::int32_t send_message(Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam);
void post_quit_message(int exit_code);
// filter 0 takes messages of any window; min = max = 0 takes any message.
bool peek_message(Msg* msg, Hwnd filter, std::uint16_t min, std::uint16_t max, unsigned remove);
// Blocks until a message arrives; false for WM_QUIT.
bool get_message(Msg* msg, Hwnd filter, std::uint16_t min, std::uint16_t max);
bool translate_message(const Msg& msg);
std::int32_t dispatch_message(const Msg& msg);
// Blocks until the run-time clock reaches `tick` or a message (a paint
// included) waits for `filter`; true when a message waits.
bool wait_message_until_tick(Hwnd filter, std::uint32_t tick);
// Blocks for up to `microseconds` or until a message waits for `filter`.
bool wait_message_for(Hwnd filter, std::uint32_t microseconds);

// Painting.
void invalidate_rect(Hwnd hwnd, const Rect* rect, bool erase);
void validate_rect(Hwnd hwnd, const Rect* rect);
Hdc begin_paint(Hwnd hwnd, PaintStruct* ps);
void end_paint(Hwnd hwnd, const PaintStruct* ps);

// Cursor and screen.
Hcursor load_cursor(Hinstance instance, int id);  // instance 0: the standard cursors
Hcursor set_cursor(Hcursor cursor);               // 0 hides the cursor
Hcursor get_cursor();
// The position as of the last mouse message taken from the queue while later
// ones still wait, else the latest; the centre of the screen before any
// input. Kept on the screen.
bool get_cursor_pos(Point* out);
bool set_cursor_pos(int x, int y);  // moves it without a message
int get_system_metrics(int index);
void message_beep(unsigned type);
// The screen as it stands (black before anything is drawn) is shown at the
// next look for messages, before the first paint, so that input reaches the
// program during a long start-up.
void show_screen();
// While on, the saver's screen cannot be left by any other way than the
// saver's own (a password is set): no other program gets the keyboard or
// the pointer, and the window cannot be covered, moved or closed.
void set_lock_mode(bool on);

// Resources, from the table the program installs at start.
struct StringResource {
  unsigned id;
  const char* text;
};
void install_string_resources(const StringResource* table, std::size_t count);
// Icons are icon_size x icon_size pixels of reserved colours (system palette
// indexes 0..9 and 246..255), icon_clear where the icon lets the background
// show; null pixels draw nothing.
constexpr int icon_size = 32;
constexpr std::uint8_t icon_clear = 0x80;
struct IconResource {
  const char* name;
  const std::uint8_t* pixels;
};
void install_icon_resources(const IconResource* table, std::size_t count);
const std::uint8_t* icon_pixels(Hicon icon);  // null for none
int load_string(Hinstance instance, unsigned id, char* buffer, int size);  // length copied, 0 when missing
Hicon load_icon(Hinstance instance, const char* name);                     // 0 when missing
Hicon load_icon(Hinstance instance, int id);

// A message box. Over a window of ours that is up (the owner, else the
// active window) the dialog manager draws it, modal over that window, and
// headless also writes "caption: text" to standard error; otherwise the
// backend shows its own. Dialogs: dialog.h.
int message_box(Hwnd owner, const char* text, const char* caption, unsigned flags);

}  // namespace plat
