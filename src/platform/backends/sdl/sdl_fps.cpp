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

bool FpsOverlay::place(const Rect& area, SDL_Rect* box, int* size, int* pad) {
  const int area_w = area.right - area.left;
  const int area_h = area.bottom - area.top;
  *size = std::clamp(area_h / 40, 12, 28);
  FontMetrics metrics;
  if (meter_.rate_line().empty() || area_w <= 0 || area_h <= 0 || !font_.metrics(*size, &metrics))
    return false;
  *pad = *size / 3;
  int text_w = 0;
  for (const std::string* line : {&meter_.rate_line(), &meter_.load_line()})
    text_w = std::max(text_w, font_.width(line->c_str(), *size));
  box->x = area.left;
  box->w = std::min(text_w + 2 * *pad, area_w);
  box->h = std::min(2 * metrics.height + 2 * *pad, area_h);
  box->y = area.bottom - box->h;
  return true;
}

bool FpsOverlay::draw(SDL_Surface* s, const SDL_Rect& box, int size, int pad) {
  FontMetrics metrics;
  if (!font_.metrics(size, &metrics)) return false;
  const PaletteEntry* reserved = Display::static_colours();
  const Uint32 paper = mapped(s, reserved[0]);
  const Uint32 ink = mapped(s, reserved[Display::reserved - 1]);
  SDL_FillRect(s, &box, paper);
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  int top = box.y + pad;
  for (const std::string* line : {&meter_.rate_line(), &meter_.load_line()}) {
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
  return true;
}

bool FpsOverlay::paint(SDL_Surface* s, const Rect& where, SDL_Rect* painted) {
  if (!s) return false;
  const Rect area{std::max(where.left, 0), std::max(where.top, 0), std::min(where.right, s->w),
                  std::min(where.bottom, s->h)};
  SDL_Rect box;
  int size = 0, pad = 0;
  if (!place(area, &box, &size, &pad) || !draw(s, box, size, pad)) return false;
  *painted = box;
  return true;
}

const SDL_Surface* FpsOverlay::paint_box(const Rect& area, SDL_Rect* painted) {
  SDL_Rect box;
  int size = 0, pad = 0;
  if (!place(area, &box, &size, &pad)) return nullptr;
  if (!box_ || box_->w != box.w || box_->h != box.h) {
    SDL_FreeSurface(box_);
    box_ = SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_RGB888);
    if (!box_) return nullptr;
  }
  if (!draw(box_, SDL_Rect{0, 0, box.w, box.h}, size, pad)) return nullptr;
  *painted = box;
  return box_;
}

}  // namespace plat
