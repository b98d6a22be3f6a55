// The keyboard and mouse drivers: backends report presses and moves, and
// these turn them into the messages the old drivers queued.
#include "platform/window_manager/input.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "platform/display/display.h"

#include "platform/types.h"
#include "platform/user.h"
#include "platform/window_manager/user_internal.h"
#include "platform/window_manager/window_manager.h"

namespace plat {

namespace {

// Key message lparam: repeat count in the low word, then the context bit
// (Alt held), the previous state and the transition (set on release).
constexpr std::int32_t repeat_once = 1;
constexpr std::int32_t context_alt = 1 << 29;
constexpr std::int32_t was_down = 1 << 30;
constexpr std::int32_t released = std::int32_t(1u << 31);

struct Keyboard {
  std::array<bool, 256> down{};
  bool buttons[3] = {};
};

Keyboard& keyboard() {
  static Keyboard instance;
  return instance;
}

bool held(std::uint16_t vk) { return keyboard().down[vk & 0xFF]; }

// The character a press makes, as the old keyboard driver made it.
char32_t key_character(std::uint16_t vk, char32_t given) {
  const bool ctrl = held(VK_CONTROL);
  const bool letter = vk >= 'A' && vk <= 'Z';
  if (ctrl && letter) return char32_t(vk - 'A' + 1);
  if (given) return given;
  switch (vk) {
    case VK_ESCAPE:
    case VK_RETURN:
    case VK_TAB:
    case VK_BACK:
    case VK_SPACE:
      return char32_t(vk);
    default:
      break;
  }
  if (ctrl) return 0;
  if (letter) return held(VK_SHIFT) ? char32_t(vk) : char32_t(vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9' && !held(VK_SHIFT)) return char32_t(vk);
  return 0;
}

std::uint16_t mouse_keys() {
  const Keyboard& k = keyboard();
  std::uint16_t keys = 0;
  if (k.buttons[int(Button::left)]) keys |= MK_LBUTTON;
  if (k.buttons[int(Button::right)]) keys |= MK_RBUTTON;
  if (k.buttons[int(Button::middle)]) keys |= MK_MBUTTON;
  if (held(VK_SHIFT)) keys |= MK_SHIFT;
  if (held(VK_CONTROL)) keys |= MK_CONTROL;
  return keys;
}

bool is_button_down(std::uint16_t message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// A press on a window that a modal window disables is refused with a beep,
// as the old window manager answered it.
void post_mouse(std::uint16_t message, Point screen) {
  Point client;
  bool refused = false;
  if (Hwnd h = user_internal::window_at(screen, &client, &refused))
    user_internal::post_input(h, message, mouse_keys(), make_long(client.x, client.y), 0);
  else if (refused && is_button_down(message))
    message_beep(0);
}

}  // namespace

namespace internal {
bool key_held(std::uint16_t vk) { return user_internal::key_seen_down(vk); }
}  // namespace internal

void input_key(std::uint16_t vk, bool down, char32_t ch) {
  vk &= 0xFF;
  Keyboard& k = keyboard();
  const bool before = k.down[vk];
  k.down[vk] = down;
  const bool alt = held(VK_MENU);
  const bool system = vk == VK_MENU || vk == VK_F10 || alt;

  std::int32_t lparam = repeat_once;
  if (alt) lparam |= context_alt;
  if (before) lparam |= was_down;
  if (!down) lparam |= released;

  std::uint16_t message;
  if (down)
    message = system ? WM_SYSKEYDOWN : WM_KEYDOWN;
  else
    message = system ? WM_SYSKEYUP : WM_KEYUP;
  const char32_t made = down ? key_character(vk, ch & ~dead_key) : 0;
  const char32_t carried = made ? made | (ch & dead_key) : 0;
  user_internal::post_input(user_internal::keyboard_target(), message, vk, lparam, carried);
}

void input_mouse_move(int x, int y) {
  // Every move is queued: the saver measures jumps between consecutive
  // moves, so merging them could hide or invent one.
  post_mouse(WM_MOUSEMOVE, user_internal::move_cursor(x, y));
}

void input_cursor_at(int x, int y) { set_cursor_pos(x, y); }

bool input_cursor_found(int x, int y) {
  constexpr int step = 4;  // pixels a message at most
  const Display& d = display();
  const Point to{std::int16_t(std::clamp(x, 0, d.width() - 1)),
                 std::int16_t(std::clamp(y, 0, d.height() - 1))};
  // With no window there yet (the program has not shown one) nobody could
  // follow the hand: a saver shown later would find its pointer moved by
  // the whole way at its first message. The place stays unknown.
  bool refused = false;
  if (!user_internal::window_at(to, nullptr, &refused) && !refused) return false;
  const Point from = user_internal::cursor_input_position();
  const int dx = to.x - from.x;
  const int dy = to.y - from.y;
  const int steps = (std::max(std::abs(dx), std::abs(dy)) + step - 1) / step;
  for (int i = 1; i <= steps; ++i) input_mouse_move(from.x + dx * i / steps, from.y + dy * i / steps);
  return true;
}

void input_mouse_button(Button button, bool down) {
  Keyboard& k = keyboard();
  k.buttons[int(button)] = down;
  static constexpr std::uint16_t downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr std::uint16_t ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  post_mouse(down ? downs[int(button)] : ups[int(button)], user_internal::cursor_input_position());
}

void input_activate(bool active) {
  const Hwnd h = user_internal::active_target();
  if (!active) keyboard() = Keyboard{};
  if (!h) return;
  if (active) {
    user_internal::post_input(h, WM_ACTIVATEAPP, 1, 0, 0);
    user_internal::post_input(h, WM_ACTIVATE, 1, 0, 0);
  } else {
    user_internal::post_input(h, WM_ACTIVATE, 0, 0, 0);
    user_internal::post_input(h, WM_ACTIVATEAPP, 0, 0, 0);
  }
}

void input_close_request(std::uintptr_t window) {
  const Hwnd h = window ? Hwnd(window) : user_internal::active_target();
  if (!h || !is_window(h)) return;
  if (!is_window_enabled(h)) {
    message_beep(0);
    return;
  }
  user_internal::post_input(h, WM_SYSCOMMAND, SC_CLOSE, 0, 0);
}

bool input_screen_size(int width, int height) {
  Display& d = display();
  if (width == d.width() && height == d.height()) return true;
  std::vector<Hwnd> tops;
  internal::visible_top_levels(&tops);
  for (Hwnd h : tops) {
    Rect r;
    if (internal::window_client_on_screen(h, &r) &&
        (r.left > 0 || r.top > 0 || r.right < d.width() || r.bottom < d.height()))
      return false;
  }
  d.resize(width, height);
  const Point at = user_internal::cursor_input_position();
  set_cursor_pos(at.x, at.y);  // kept on the smaller screen
  for (Hwnd h : tops)
    user_internal::post_input(h, WM_DISPLAYCHANGE, std::uint16_t(d.bits()), make_long(d.width(), d.height()), 0);
  return true;
}

}  // namespace plat
