// Push buttons, the default push button and automatic check boxes with their
// text on the left. A button arms on a press and acts on the release inside
// it; a key press arms, its release acts; losing the focus disarms.
#include <algorithm>

#include "platform/dialog_manager/dialog_internal.h"
#include "platform/dialog_manager/dialog_look.h"
#include "platform/user.h"

namespace plat {

namespace {

using namespace dialog_internal;
using look::Canvas;

// Both states live in the window's own longs, so a button needs no state object to create or free.
constexpr int slot_checked = slot_state;
constexpr int slot_armed = slot_more;

// The type shares the style word with flags such as WS_TABSTOP, so it is masked out before
// comparing.
bool is_check_box(Hwnd h) { return (get_window_long(h, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX; }
bool armed(Hwnd h) { return get_window_long(h, slot_armed) != 0; }
void set_armed(Hwnd h, bool on) {
  if (armed(h) == on) return;
  set_window_long(h, slot_armed, on ? 1 : 0);
  invalidate_rect(h, nullptr, false);
}

std::string label_of(Hwnd h) {
  char text[256];
  get_window_text(h, text, sizeof text);
  return text;
}

// Sends no notification, so a check set through BM_SETCHECK never reaches the dialog as a click.
void set_checked(Hwnd h, bool on) {
  if ((get_window_long(h, slot_checked) != 0) == on) return;
  set_window_long(h, slot_checked, on ? 1 : 0);
  invalidate_rect(h, nullptr, false);
}

void click(Hwnd h) {
  // The box toggles before the dialog hears of it, so a handler that asks for the check gets the
  // new one.
  if (is_check_box(h)) set_checked(h, get_window_long(h, slot_checked) == 0);
  notify(h, BN_CLICKED);
}

void paint_push(Hwnd h, Canvas& c, const look::Metrics& m) {
  const bool enabled = is_window_enabled(h);
  const int s = m.scale;
  Rect r{0, 0, c.width(), c.height()};
  c.fill(r, look::silver);
  if (shows_as_default(h)) {
    c.frame(r, look::black, s);
    // The black frame takes one scaled pixel on each side; the border below is drawn inside it.
    r = Rect{r.left + s, r.top + s, r.right - s, r.bottom - s};
  }
  const bool pressed = armed(h);
  if (pressed) {
    c.frame(r, look::grey, s);
  } else {
    c.edge(r, false, s);
  }
  const look::Label label = look::parse_label(label_of(h).c_str());
  const int w = look::text_width(label.text, m);
  // A pressed label moves right and down by one scaled pixel: at scale 2, a 40 pixel text on a 100
  // pixel button starts at 32 instead of 30.
  const int shift = pressed ? s : 0;
  const int x = (c.width() - w) / 2 + shift, y = (c.height() - m.line_height) / 2 + shift;
  c.label(x, y, label, enabled, m);
  if (get_focus() == h) c.dotted_frame(Rect{4 * s, 4 * s, c.width() - 4 * s, c.height() - 4 * s});
}

// The text on the left, the box at the right end.
void paint_check(Hwnd h, Canvas& c, const look::Metrics& m) {
  const int s = m.scale;
  c.fill(Rect{0, 0, c.width(), c.height()}, look::silver);
  const look::Label label = look::parse_label(label_of(h).c_str());
  const int ty = (c.height() - m.line_height) / 2;
  const int tw = look::text_width(label.text, m);
  c.label(0, ty, label, is_window_enabled(h), m);
  if (get_focus() == h) c.dotted_frame(Rect{-s, ty, tw + 2 * s, ty + m.line_height + s});
  const int box = 13 * s;
  const Rect b{c.width() - box, (c.height() - box) / 2, c.width(), (c.height() - box) / 2 + box};
  c.edge(b, true, s);
  const Rect inner{b.left + 2 * s, b.top + 2 * s, b.right - 2 * s, b.bottom - 2 * s};
  // While armed the box turns silver, the same as when disabled, and the tick stays until the
  // release toggles it.
  c.fill(inner, armed(h) || !is_window_enabled(h) ? look::silver : look::white);
  if (get_window_long(h, slot_checked) != 0) {
    // A tick of seven strokes three pixels high: down, then up.
    static constexpr int tops[] = {2, 3, 4, 3, 2, 1, 0};
    const look::Colour ink = is_window_enabled(h) ? look::black : look::grey;
    // Inside the border the box is 9 units square. The strokes fill columns 1 to 7 and rows 1 to
    // 7, which leaves a margin of one unit all round.
    for (int i = 0; i < 7; ++i) {
      const int x = inner.left + (1 + i) * s, y = inner.top + (1 + tops[i]) * s;
      c.fill(Rect{x, y, x + s, y + 3 * s}, ink);
    }
  }
}

std::int32_t button_proc(Hwnd h, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam) {
  switch (message) {
    case WM_PAINT:
      look::paint_control(h, is_check_box(h) ? paint_check : paint_push);
      return 0;
    case WM_ERASEBKGND:
      // Both painters fill the whole client area, so there is nothing to erase first.
      return 1;
    case BM_GETCHECK:
      return get_window_long(h, slot_checked) != 0 ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      set_checked(h, wparam == BST_CHECKED);
      return 0;
    case WM_SETTEXT:
    case WM_ENABLE:
      // Label and enabled state are read afresh at each paint, so a repaint is enough.
      invalidate_rect(h, nullptr, false);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (message == WM_KILLFOCUS) {
        // Without this, a release arriving after the focus has gone would still click.
        set_armed(h, false);
        if (get_capture() == h) release_capture();
      }
      invalidate_rect(h, nullptr, false);
      focus_moved(h);
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE) set_armed(h, true);
      return 0;
    case WM_KEYUP:
      // A Space pressed on another control and released here finds the button unarmed and does
      // nothing.
      if (wparam == VK_SPACE && armed(h)) {
        set_armed(h, false);
        click(h);
      }
      return 0;
    case WM_LBUTTONDOWN:
      set_focus(h);
      // With the capture the release comes here even when the pointer has left the button.
      set_capture(h);
      set_armed(h, true);
      return 0;
    case WM_LBUTTONUP: {
      // Comes before the armed test, so that a button disarmed meanwhile still gives the capture
      // back.
      if (get_capture() == h) release_capture();
      if (!armed(h)) return 0;
      set_armed(h, false);
      Rect r;
      get_client_rect(h, &r);
      // The words are signed because a captured pointer can be left of or above the button: 0xFFFB
      // is -5, not 65531.
      const int x = std::int16_t(lo_word(lparam)), y = std::int16_t(hi_word(lparam));
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) click(h);
      return 0;
    }
    default:
      return def_window_proc(h, message, wparam, lparam);
  }
}

}  // namespace

namespace dialog_internal {

bool register_button_class() { return register_control_class(button_class, button_proc); }

}  // namespace dialog_internal

}  // namespace plat
