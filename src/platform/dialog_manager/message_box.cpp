// Message boxes: a template made for the text, with the icon, a line of
// static text a line of the message, and OK, run by the dialog manager.
#include "platform/dialog_manager/message_box.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/dialog.h"
#include "platform/dialog_manager/dialog_internal.h"
#include "platform/dialog_manager/dialog_look.h"
#include "platform/display/display.h"
#include "platform/user.h"

namespace plat {

namespace internal {

using namespace dialog_internal;

namespace {

std::int32_t message_box_proc(Hwnd dialog, std::uint16_t message, std::uint16_t wparam, std::int32_t) {
  if (message == WM_INITDIALOG) return 1;
  if (message == WM_COMMAND && (wparam == IDOK || wparam == IDCANCEL)) {
    end_dialog(dialog, IDOK);
    return 1;
  }
  return 0;
}

// The lines cut to at most `room` pixels wide at scale 1.
std::vector<std::string> wrap_lines(const std::vector<std::string>& in, int room, const look::Metrics& one) {
  std::vector<std::string> out;
  for (const std::string& whole : in) {
    std::string rest = whole;
    while (look::text_width(rest, one) > room) {
      // The longest head that fits, ended at a blank where there is one;
      // UTF-8 is cut on character boundaries only.
      std::size_t fit = 0, blank = std::string::npos;
      for (std::size_t i = 1; i <= rest.size(); ++i) {
        if (i < rest.size() && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) continue;
        if (look::text_width(rest.substr(0, i), one) > room) break;
        fit = i;
        if (i < rest.size() && rest[i] == ' ') blank = i;
      }
      if (fit == 0) fit = 1;
      const std::size_t cut = blank != std::string::npos && blank > 0 ? blank : fit;
      out.push_back(rest.substr(0, cut));
      std::size_t next = cut;
      while (next < rest.size() && rest[next] == ' ') ++next;
      rest.erase(0, next);
    }
    out.push_back(rest);
  }
  return out;
}

}  // namespace

int drawn_message_box(Hwnd owner, const char* text, const char* caption, unsigned flags) {
  look::Metrics m;
  if (!look::metrics(&m)) return -1;
  if (backend().headless()) std::fprintf(stderr, "%s: %s\n", caption, text);
  // Laid out in dialog units at scale 1.
  const int unit_w = std::max(1, m.base_x), unit_h = std::max(1, m.base_y);
  std::vector<std::string> lines;
  std::string line;
  for (const char* p = text;; ++p) {
    if (*p == '\n' || *p == '\0') {
      lines.push_back(line);
      line.clear();
      if (!*p) break;
    } else {
      line += *p;
    }
  }
  look::Metrics one = m;
  one.scale = 1;
  one.font_px = m.font_px / m.scale;
  // Lines wider than the screen leaves for the text are wrapped at blanks,
  // a word wider than that at any character.
  const int frame_units = 10 + (icon_size * 4 + unit_w - 1) / unit_w + 8 + 2 + 10;
  const int room = display().width() / m.scale - 2 * m.border / m.scale - (frame_units * unit_w + 3) / 4;
  lines = wrap_lines(lines, std::max(room, 8 * unit_w), one);
  int widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, look::text_width(l, one));
  const int text_units = (widest * 4 + unit_w - 1) / unit_w + 2;
  const int line_units = 10;
  const int icon_units = (icon_size * 4 + unit_w - 1) / unit_w;
  const int text_x = 10 + icon_units + 8;
  const int text_h = int(lines.size()) * line_units;
  const int icon_h = (icon_size * 8 + unit_h - 1) / unit_h;
  const int body_h = std::max(text_h, icon_h);
  const int cx = std::max(text_x + text_units + 10, 120);
  const int cy = 8 + body_h + 8 + 14 + 8;

  std::vector<ControlTemplate> controls;
  std::vector<std::string> texts(lines);
  // The standard stop and information icons, by number.
  const char* icon_name = (flags & MB_ICONMASK) == MB_ICONHAND ? "#32513" : "#32516";
  controls.push_back(ControlTemplate{ControlKind::icon, -1, icon_name, 10, 8, 0, 0, 0});
  const int text_top = 8 + (body_h - text_h) / 2;
  for (std::size_t i = 0; i < texts.size(); ++i)
    controls.push_back(ControlTemplate{ControlKind::static_text, -1, texts[i].c_str(), text_x,
                                       text_top + int(i) * line_units, text_units, line_units, SS_NOPREFIX});
  controls.push_back(
      ControlTemplate{ControlKind::default_button, IDOK, "OK", (cx - 40) / 2, 8 + body_h + 8, 40, 14, 0});
  DialogTemplate t;
  t.name = "";
  t.caption = caption;
  t.cx = cx;
  t.cy = cy;
  t.controls = controls.data();
  t.count = controls.size();
  return dialog_internal::run_dialog(1, t, owner, message_box_proc);
}

}  // namespace internal

}  // namespace plat
