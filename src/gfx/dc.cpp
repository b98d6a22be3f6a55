// The paint-time drawing context, pens and brushes.
#include "gfx/dc.h"

#include "app/mainwin.h"
#include "gfx/palette.h"
#include "platform/gdi.h"
#include "platform/user.h"

DC::~DC() {
  if (hdc != 0) plat::delete_dc(hdc);
}

Pen::Pen(const Colour& colour, int w, int s) : width(std::int16_t(w < 1 ? 1 : w)), style(std::int16_t(s)) {
  handle = plat::create_pen(style, width, colour.value);
}

Pen::~Pen() { plat::delete_object(handle); }

Brush::Brush(Colour colour) {
  std::uint32_t v = colour.value;
  if (screen.palette == nullptr || !screen.palette->use_palette) v &= 0x00FFFFFF;
  handle = plat::create_solid_brush(v);
  owned = 1;
}

Brush::~Brush() {
  if (owned) plat::delete_object(handle);
}

PaintDC::PaintDC(MainWin& w) : window(&w) { hdc = plat::begin_paint(w.hwnd, &paint); }

PaintDC::~PaintDC() {
  restore_font();
  restore_pen();
  restore_brush();
  plat::end_paint(window->hwnd, &paint);
  // The paint context belongs to the paint; DC must not delete it.
  hdc = 0;
  window = nullptr;
}

void PaintDC::select_pen(const Pen& pen) {
  // Undo an earlier selection first, so the pen remembered is the one the
  // context had before any of ours.
  restore_pen();
  old_pen = plat::select_object(hdc, pen.handle);
}

void PaintDC::restore_pen() {
  if (old_pen == 0) return;
  plat::select_object(hdc, old_pen);
  old_pen = 0;
}

void PaintDC::restore_brush() {
  if (old_brush == 0) return;
  plat::select_object(hdc, old_brush);
  old_brush = 0;
}

void PaintDC::restore_font() {
  if (old_font == 0) return;
  plat::delete_object(plat::select_object(hdc, old_font));
  old_font = 0;
}

void PaintDC::select_palette(Palette& palette) {
  if (screen.palette == nullptr || !screen.palette->use_palette) return;
  plat::unrealize_object(palette.handle);
  plat::select_palette(hdc, palette.handle, false);
  plat::realize_palette(hdc);
}

void PaintDC::fill_screen(const Brush& brush) {
  plat::Rect r{0, 0, screen.width, screen.height};
  plat::fill_rect(hdc, r, brush.handle);
}
