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
  const double rate = frames_ * 1e6 / span;
  const double load = 100.0 * std::clamp(1.0 - double(waited_us_) / span, 0.0, 1.0);
  char text[32];
  std::snprintf(text, sizeof text, "FPS: %.1f", rate);
  rate_ = text;
  std::snprintf(text, sizeof text, "Load: %.0f%%", load);
  load_ = text;
  start_us_ = now_us;
  frames_ = 0;
  waited_us_ = 0;
  return true;
}

bool FpsOverlay::paint(SDL_Surface* s, const Rect& where, SDL_Rect* painted) {
  if (meter_.rate_line().empty() || !s) return false;
  const Rect area{std::max(where.left, 0), std::max(where.top, 0), std::min(where.right, s->w),
                  std::min(where.bottom, s->h)};
  const int area_w = area.right - area.left;
  const int area_h = area.bottom - area.top;
  const int size = std::clamp(area_h / 40, 12, 28);
  FontMetrics metrics;
  if (area_w <= 0 || area_h <= 0 || !font_.metrics(size, &metrics)) return false;
  const std::string* lines[] = {&meter_.rate_line(), &meter_.load_line()};
  const int pad = size / 3;
  int text_w = 0;
  for (const std::string* line : lines) text_w = std::max(text_w, font_.width(line->c_str(), size));
  SDL_Rect box{area.left, 0, std::min(text_w + 2 * pad, area_w),
               std::min(2 * metrics.height + 2 * pad, area_h)};
  box.y = area.bottom - box.h;

  const PaletteEntry* reserved = Display::static_colours();
  const Uint32 paper = mapped(s, reserved[0]);
  const Uint32 ink = mapped(s, reserved[Display::reserved - 1]);
  SDL_FillRect(s, &box, paper);
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  int top = box.y + pad;
  for (const std::string* line : lines) {
    if (!font_.render(line->c_str(), size, &mask_)) break;
    const int right = std::min(box.x + box.w, box.x + pad + mask_.width);
    const int bottom = std::min(box.y + box.h, top + mask_.height);
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* row = mask_.coverage.data() + std::size_t(y - top) * std::size_t(mask_.width);
      for (int x = box.x + pad; x < right; ++x)
        if (row[x - box.x - pad] >= ink_coverage) put_pixel(s, x, y, ink);
    }
    top += metrics.height;
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  *painted = box;
  return true;
}

}  // namespace plat
