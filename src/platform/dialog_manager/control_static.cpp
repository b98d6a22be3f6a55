// Static controls: a line of text whose "&" marks a mnemonic (or shows as it
// stands, with SS_NOPREFIX), and a program icon.
#include <cstdlib>

#include "platform/dialog_manager/dialog_internal.h"
#include "platform/dialog_manager/dialog_look.h"
#include "platform/user.h"

namespace plat {

namespace {

using namespace dialog_internal;

void paint(Hwnd h, look::Canvas& c, const look::Metrics& m) {
  c.fill(Rect{0, 0, c.width(), c.height()}, look::silver);
  const std::uint32_t style = std::uint32_t(get_window_long(h, GWL_STYLE));
  char text[512];
  get_window_text(h, text, sizeof text);
  if ((style & SS_TYPEMASK) == SS_ICON) {
    // "#number" names one of the platform's standard icons.
    const Hicon icon = text[0] == '#' ? load_icon(0, std::atoi(text + 1)) : load_icon(1, text);
    c.icon(0, 0, icon, m.scale);
    return;
  }
  look::Label label;
  if (style & SS_NOPREFIX)
    label.text = text;
  else
    label = look::parse_label(text);
  c.label(0, 0, label, is_window_enabled(h), m);
}

std::int32_t static_proc(Hwnd h, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam) {
  switch (message) {
    case WM_PAINT:
      look::paint_control(h, paint);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT:
    case WM_ENABLE:
      invalidate_rect(h, nullptr, false);
      return 0;
    default:
      return def_window_proc(h, message, wparam, lparam);
  }
}

}  // namespace

namespace dialog_internal {

bool register_static_class() { return register_control_class(static_class, static_proc); }

}  // namespace dialog_internal

}  // namespace plat
