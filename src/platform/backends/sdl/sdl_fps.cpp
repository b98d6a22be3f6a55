// The -fps corner: the figures of each second, and their box painted on a
// window's surface in two reserved colours, white on black.
#include "platform/backends/sdl/sdl_fps.h"

#include <algorithm>
#include <cstdio>

#include "platform/display/display.h"

namespace plat {

namespace {

// Coverage from which a glyph pixel is ink; only the two colours show.
constexpr std::uint8_t ink_coverage = 128;

Uint32 mapped(const SDL_Surface* s, const PaletteEntry& c) {
  return SDL_MapRGB(s->format, c.red, c.green, c.blue);
}

// One pixel of any surface format; the caller keeps to the surface.
void put_pixel(SDL_Surface* s, int x, int y, Uint32 pixel) {
  // The pitch counts bytes and may exceed the width times the pixel size, so the address is worked
  // out in bytes before the cast to the pixel's type.
  auto* p =
      static_cast<std::uint8_t*>(s->pixels) + std::ptrdiff_t(y) * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 4:
      *reinterpret_cast<std::uint32_t*>(p) = pixel;
      break;
    case 2:
      *reinterpret_cast<std::uint16_t*>(p) = std::uint16_t(pixel);
      break;
    case 1:
      *p = std::uint8_t(pixel);
      break;
    default:
      SDL_memcpy(p, &pixel, std::size_t(s->format->BytesPerPixel));
      break;
  }
}

}  // namespace

bool FpsMeter::update(std::uint64_t now_us) {
  if (now_us < start_us_ + period_us) return false;
  const double span = double(now_us - start_us_);
  // Divided by the time that really passed, as a period may close late: 90 frames in 1,500,000 us
  // give 60.0, and 1,200,000 us waited in them a load of 20%.
  const double rate = frames_ * 1e6 / span;
  const double load = 100.0 * std::clamp(1.0 - double(waited_us_) / span, 0.0, 1.0);
  char text[32];
  std::snprintf(text, sizeof text, "FPS: %.1f", rate);
  rate_ = text;
  std::snprintf(text, sizeof text, "Load: %.0f%%", load);
  load_ = text;
  // The next period starts now, not at the old start plus a second, so a late call is not followed
  // by short periods catching up.
  start_us_ = now_us;
  frames_ = 0;
  waited_us_ = 0;
  return true;
}

bool FpsOverlay::place(const Rect& area, Layout* out) {
  const int area_w = area.right - area.left;
  const int area_h = area.bottom - area.top;
  Layout& l = *out;
  // A fortieth of the height within limits: 1080 rows give 27, 400 give 12 and 2160 give 28.
  l.size = std::clamp(area_h / 40, 12, 28);
  FontMetrics metrics;
  if (meter_.rate_line().empty() || area_w <= 0 || area_h <= 0 || !font_.metrics(l.size, &metrics))
    return false;
  l.pad = l.size / 3;
  l.line = metrics.height;
  int text_w = 0;
  for (const std::string* line : {&meter_.rate_line(), &meter_.load_line()})
    text_w = std::max(text_w, font_.width(line->c_str(), l.size));
  l.box.x = area.left;
  // A small area cuts the box; draw() then clips the text to it.
  l.box.w = std::min(text_w + 2 * l.pad, area_w);
  l.box.h = std::min(2 * l.line + 2 * l.pad, area_h);
  l.box.y = area.bottom - l.box.h;
  return true;
}

bool FpsOverlay::draw(SDL_Surface* s, const Layout& l, int x, int y) {
  const SDL_Rect box{x, y, l.box.w, l.box.h};
  const PaletteEntry* reserved = Display::static_colours();
  const Uint32 paper = mapped(s, reserved[0]);
  const Uint32 ink = mapped(s, reserved[Display::reserved - 1]);
  SDL_FillRect(s, &box, paper);
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  int top = box.y + l.pad;
  for (const std::string* line : {&meter_.rate_line(), &meter_.load_line()}) {
    // Leaves only the loop, so that the surface is still unlocked below; the paper box stays
    // without the missing line.
    if (!font_.render(line->c_str(), l.size, &mask_)) break;
    const int right = std::min(box.x + box.w, box.x + l.pad + mask_.width);
    const int bottom = std::min(box.y + box.h, top + mask_.height);
    for (int py = top; py < bottom; ++py) {
      // The mask holds one byte a pixel, its rows packed without padding.
      const std::uint8_t* row = mask_.coverage.data() + std::size_t(py - top) * std::size_t(mask_.width);
      for (int px = box.x + l.pad; px < right; ++px)
        if (row[px - box.x - l.pad] >= ink_coverage) put_pixel(s, px, py, ink);
    }
    top += l.line;
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return true;
}

bool FpsOverlay::paint(SDL_Surface* s, const Rect& where, SDL_Rect* painted) {
  if (!s) return false;
  // put_pixel checks no bounds, so the area is cut to the surface first; one wholly outside ends
  // with no width or height, which place() refuses.
  const Rect area{std::max(where.left, 0), std::max(where.top, 0), std::min(where.right, s->w),
                  std::min(where.bottom, s->h)};
  Layout l;
  if (!place(area, &l) || !draw(s, l, l.box.x, l.box.y)) return false;
  *painted = l.box;
  return true;
}

const SDL_Surface* FpsOverlay::paint_box(const Rect& area, SDL_Rect* painted) {
  Layout l;
  if (!place(area, &l)) return nullptr;
  // The surface is kept while the box keeps its size. The overlay owns it, so a returned pointer
  // holds only until a call that needs another size.
  if (!box_ || box_->w != l.box.w || box_->h != l.box.h) {
    SDL_FreeSurface(box_);
    box_ = SDL_CreateRGBSurfaceWithFormat(0, l.box.w, l.box.h, 32, SDL_PIXELFORMAT_RGB888);
    if (!box_) return nullptr;
  }
  // Drawn at the surface's own corner, while `painted` gets the box's place in the area's
  // coordinates.
  if (!draw(box_, l, 0, 0)) return nullptr;
  *painted = l.box;
  return box_;
}

}  // namespace plat
