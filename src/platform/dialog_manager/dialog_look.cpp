// Drawing for the dialog manager: labels with mnemonics, the metrics of the
// dialogs at the screen's scale, and a canvas that writes reserved colours
// straight into the emulated display.
#include "platform/dialog_manager/dialog_look.h"

#include <algorithm>
#include <cstdlib>

#include "platform/backends/backend.h"
#include "platform/dialog.h"
#include "platform/dialog_manager/font.h"
#include "platform/display/display.h"
#include "platform/display/rect.h"
#include "platform/kernel/text.h"
#include "platform/user.h"
#include "platform/window_manager/window_manager.h"

namespace plat::look {

namespace {

// The size at scale 1. metrics() measures dialog units at this size and multiplies it by the scale
// for the glyphs that are drawn.
constexpr int base_font_px = 12;

// The 20 reserved colours by system palette index, as on the 8-bit display.
int reserved_slot(std::uint8_t index) { return index < 10 ? index : index >= 246 ? index - 236 : -1; }
// Inverse of reserved_slot() for slots 0 to 19: slot 12 gives index 248, and 248 - 236 is 12
// again.
std::uint8_t reserved_index(int slot) { return std::uint8_t(slot < 10 ? slot : slot + 236); }

PaletteEntry reserved_colour(std::uint8_t index) {
  const int slot = reserved_slot(index);
  // An index outside the reserved ones takes slot 0, so the lookup stays inside the table.
  return Display::static_colours()[slot < 0 ? 0 : slot];
}

// Left squared, since callers only compare distances with each other.
int distance(const PaletteEntry& a, int r, int g, int b) {
  return (a.red - r) * (a.red - r) + (a.green - g) * (a.green - g) + (a.blue - b) * (a.blue - b);
}

// The reserved colour nearest to `ink` over `background` at this coverage.
std::uint8_t blend(Colour ink, Colour background, int coverage) {
  const PaletteEntry f = reserved_colour(ink), k = reserved_colour(background);
  // A weighted average per channel: coverage 255 gives exactly the ink and 0 exactly the
  // background. A channel of 0 over 200 at coverage 51 becomes 200 * 204 / 255 = 160.
  const int r = (f.red * coverage + k.red * (255 - coverage)) / 255;
  const int g = (f.green * coverage + k.green * (255 - coverage)) / 255;
  const int b = (f.blue * coverage + k.blue * (255 - coverage)) / 255;
  int best = 0;
  for (int slot = 1; slot < Display::reserved; ++slot)
    if (distance(Display::static_colours()[slot], r, g, b) < distance(Display::static_colours()[best], r, g, b))
      best = slot;
  return reserved_index(best);
}

// The fixed colour of the 4-bit display nearest to a reserved one.
std::uint8_t fixed_index(std::uint8_t index) {
  const PaletteEntry c = reserved_colour(index);
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    const PaletteEntry& f = Display::fixed_colours()[i];
    if (distance(f, c.red, c.green, c.blue) < distance(Display::fixed_colours()[best], c.red, c.green, c.blue))
      best = i;
  }
  return std::uint8_t(best);
}

// Where the character at `i` ends; a malformed byte stands alone.
std::size_t next_char(const std::string& s, std::size_t i) {
  char32_t c = 0;
  const std::size_t n = utf8_decode(std::string_view(s).substr(i), &c);
  return i + (n ? n : 1);
}

}  // namespace

Label parse_label(const char* text) {
  Label out;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p != '&') {
      out.text += *p;
      continue;
    }
    // Tested before the mnemonic, and the second ampersand is skipped, so that it cannot start a
    // marker of its own.
    if (p[1] == '&') {
      out.text += '&';
      ++p;
    } else if (p[1] && out.underline < 0) {
      // The letter is not in the text yet; the next pass appends it at this offset. "E&xit" gives
      // "Exit", underline 1 and key 'X'. Later single ampersands, and one at the very end, are
      // dropped.
      out.underline = int(out.text.size());
      const unsigned char c = static_cast<unsigned char>(p[1]);
      out.key = c >= 'a' && c <= 'z' ? char32_t(c - 'a' + 'A') : char32_t(c);
    }
  }
  return out;
}

bool metrics(Metrics* out) {
  const int scale = dialog_scale();
  FontMetrics base;
  FontSource& font = backend().font();
  // Both font calls come before the result is stored, so a failure leaves the caller's metrics
  // untouched.
  if (!font.metrics(base_font_px, &base)) return false;
  Metrics m;
  m.scale = scale;
  m.base_x = std::max(1, base.average_width);
  m.base_y = std::max(1, base.height);
  m.font_px = base_font_px * scale;
  FontMetrics scaled;
  // Line height and ascent are measured at the drawn size, not multiplied up from the base size.
  if (!font.metrics(m.font_px, &scaled)) return false;
  m.line_height = scaled.height;
  m.ascent = scaled.ascent;
  m.border = 3 * scale;
  m.caption_height = scaled.height + 6 * scale;
  *out = m;
  return true;
}

// Laid out at scale 1 and then scaled whole, so that every size keeps the
// same proportions and pixel grid.
int dlu_x(const Metrics& m, int units) { return (units * m.base_x / 4) * m.scale; }
// The division comes first on purpose: with base_y 14 and scale 2, 10 units are 140 / 8 = 17, then
// 34 pixels; scaling first would give 35.
int dlu_y(const Metrics& m, int units) { return (units * m.base_y / 8) * m.scale; }

int text_width(const std::string& text, const Metrics& m) { return backend().font().width(text.c_str(), m.font_px); }

Canvas::Canvas(Hwnd hwnd) {
  Rect r;
  // Width and height stay 0 here, so fill() has no pixels to visit.
  if (!internal::window_client_on_screen(hwnd, &r)) return;
  left_ = r.left;
  top_ = r.top;
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
  clip_ = r;
  // A child is clipped to its parents; an owned window is not.
  for (Hwnd c = hwnd, p = get_parent(hwnd); p && (get_window_long(c, GWL_STYLE) & WS_CHILD); c = p, p = get_parent(p)) {
    Rect pr;
    if (!internal::window_client_on_screen(p, &pr)) break;
    clip_ = intersect(clip_, pr);
  }
  // put() indexes the framebuffer without a bounds check of its own and relies on this last
  // intersection.
  clip_ = intersect(clip_, display().bounds());
  // Taken once: a canvas does not notice windows that move or open during its lifetime.
  internal::windows_in_front(hwnd, &in_front_);
}

Canvas::~Canvas() {
  // One mark for the whole canvas, and only when put() stored at least one pixel.
  if (drew_) display().mark_dirty();
}

bool Canvas::visible(int sx, int sy) const {
  if (sx < clip_.left || sy < clip_.top || sx >= clip_.right || sy >= clip_.bottom) return false;
  for (const Rect& r : in_front_)
    if (sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom) return false;
  return true;
}

void Canvas::put(int x, int y, std::uint8_t colour) {
  const int sx = left_ + x, sy = top_ + y;
  if (!visible(sx, sy)) return;
  Display& d = display();
  const std::size_t at = std::size_t(sy) * std::size_t(d.width()) + std::size_t(sx);
  // Colours arrive as system palette indexes: 24 bits needs the RGB value, 4 bits the nearest
  // fixed colour, and the 8-bit display takes the index unchanged.
  switch (d.bits()) {
    case 24:
      d.rgb_pixels()[at] = xrgb(reserved_colour(colour));
      break;
    case 4:
      d.index_pixels()[at] = fixed_index(colour);
      break;
    default:
      d.index_pixels()[at] = colour;
      break;
  }
  drew_ = true;
}

void Canvas::fill(const Rect& r, Colour c) {
  // Cut to the client area first, so an oversized rectangle costs no passes over pixels outside
  // it.
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, height_); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, width_); ++x) put(x, y, c);
}

void Canvas::frame(const Rect& r, Colour c, int thickness) {
  fill(Rect{r.left, r.top, r.right, r.top + thickness}, c);
  fill(Rect{r.left, r.bottom - thickness, r.right, r.bottom}, c);
  fill(Rect{r.left, r.top, r.left + thickness, r.bottom}, c);
  fill(Rect{r.right - thickness, r.top, r.right, r.bottom}, c);
}

void Canvas::edge(const Rect& r, bool sunken, int scale) {
  const Colour outer_light = sunken ? grey : white, outer_dark = sunken ? white : black;
  const Colour inner_light = sunken ? black : silver, inner_dark = grey;
  const int s = scale;
  // The dark sides are filled after the light ones and so own the top right and bottom left
  // corners, where they overlap.
  auto bevel = [&](const Rect& b, Colour light, Colour dark) {
    fill(Rect{b.left, b.top, b.right, b.top + s}, light);
    fill(Rect{b.left, b.top, b.left + s, b.bottom}, light);
    fill(Rect{b.left, b.bottom - s, b.right, b.bottom}, dark);
    fill(Rect{b.right - s, b.top, b.right, b.bottom}, dark);
  };
  bevel(r, outer_light, outer_dark);
  bevel(Rect{r.left + s, r.top + s, r.right - s, r.bottom - s}, inner_light, sunken ? silver : inner_dark);
}

void Canvas::dotted_frame(const Rect& r) {
  for (int x = r.left; x < r.right; ++x) {
    // Counted from the rectangle's own corner, so the dots keep their pattern wherever the control
    // sits.
    if ((x - r.left) % 2 == 0) {
      put(x, r.top, black);
      put(x, r.bottom - 1, black);
    }
  }
  for (int y = r.top; y < r.bottom; ++y) {
    if ((y - r.top) % 2 == 0) {
      put(r.left, y, black);
      put(r.right - 1, y, black);
    }
  }
}

void Canvas::label(int x, int y, const Label& label, bool enabled, const Metrics& m) {
  if (enabled) {
    text(x, y, label, black, silver, m);
    return;
  }
  // The white copy must go first, since the grey text has to cover it where the two overlap.
  text(x + m.scale, y + m.scale, label, white, silver, m);
  text(x, y, label, grey, silver, m);
}

void paint_control(Hwnd h, Painter paint) {
  PaintStruct ps;
  begin_paint(h, &ps);
  Metrics m;
  if (metrics(&m)) {
    // The canvas is destroyed at the end of this block, which marks the display dirty before
    // end_paint().
    Canvas c(h);
    paint(h, c, m);
  }
  end_paint(h, &ps);
}

int Canvas::text(int x, int y, const Label& label, Colour ink, Colour background, const Metrics& m) {
  TextMask mask;
  if (!backend().font().render(label.text.c_str(), m.font_px, &mask)) return 0;
  for (int ty = 0; ty < mask.height; ++ty) {
    for (int tx = 0; tx < mask.width; ++tx) {
      const int c = mask.coverage[std::size_t(ty) * std::size_t(mask.width) + std::size_t(tx)];
      // Uncovered pixels are left as they are. Partly covered ones blend with the `background`
      // passed in, not with what the display holds there.
      if (c > 0) put(x + tx, y + ty, blend(ink, background, c));
    }
  }
  if (label.underline >= 0 && std::size_t(label.underline) < label.text.size()) {
    const std::string before = label.text.substr(0, std::size_t(label.underline));
    const std::size_t end = next_char(label.text, std::size_t(label.underline));
    const std::string marked = label.text.substr(std::size_t(label.underline), end - std::size_t(label.underline));
    // Placed by measuring the text before the mark. With ascent 22 and scale 2 the line starts 24
    // pixels below y and is 2 thick.
    const int ux = x + text_width(before, m);
    const int uy = y + m.ascent + m.scale;
    fill(Rect{ux, uy, ux + text_width(marked, m), uy + m.scale}, ink);
  }
  return mask.width;
}

void Canvas::icon(int x, int y, Hicon icon, int scale) {
  const std::uint8_t* pixels = icon_pixels(icon);
  if (!pixels) return;
  for (int iy = 0; iy < icon_size * scale; ++iy) {
    for (int ix = 0; ix < icon_size * scale; ++ix) {
      // Each icon pixel becomes a square of `scale` by `scale`: at scale 2, columns 4 and 5 both
      // read source column 2.
      const std::uint8_t c = pixels[(iy / scale) * icon_size + ix / scale];
      // Clear pixels and colours outside the reserved ones are skipped, leaving what was drawn
      // beneath.
      if (c != icon_clear && reserved_slot(c) >= 0) put(x + ix, y + iy, c);
    }
  }
}

}  // namespace plat::look
