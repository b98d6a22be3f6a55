// The -fps corner of xscreensaver's programs: how many frames a second
// reach the screen and how much of its time the program spends working
// rather than waiting, drawn over the picture in the reserved colours.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "platform/dialog_manager/font.h"
#include "platform/types.h"

namespace plat {

// The figures, counted over periods of a second.
class FpsMeter {
 public:
  static constexpr std::uint64_t period_us = 1'000'000;

  void frame_shown() { ++frames_; }
  void waited(std::uint64_t us) { waited_us_ += us; }
  // Closes the period when it is over. True when there are new figures.
  bool update(std::uint64_t now_us);
  std::uint64_t next_update_us() const { return start_us_ + period_us; }
  // Empty until the first period is over.
  const std::string& rate_line() const { return rate_; }
  const std::string& load_line() const { return load_; }

 private:
  std::uint64_t start_us_ = 0;  // the backend's clock starts with the program
  std::uint64_t waited_us_ = 0;
  int frames_ = 0;
  std::string rate_;
  std::string load_;
};

class FpsOverlay {
 public:
  explicit FpsOverlay(FontSource& font) : font_(font) {}
  FpsOverlay(const FpsOverlay&) = delete;
  FpsOverlay& operator=(const FpsOverlay&) = delete;
  ~FpsOverlay() { SDL_FreeSurface(box_); }

  FpsMeter& meter() { return meter_; }
  // New figures since they were last painted.
  bool stale() const { return stale_; }
  void update(std::uint64_t now_us) { stale_ = meter_.update(now_us) || stale_; }
  // Paints the figures in the bottom-left corner of `area` (surface
  // pixels) on a box of the paper colour; the box goes to `painted`. False
  // when there is nothing to paint yet, or no font.
  bool paint(SDL_Surface* surface, const Rect& area, SDL_Rect* painted);
  // The same box on a surface of its own (0x00RRGGBB, the box's size), for
  // a window whose pixels are not kept; null as paint's false.
  const SDL_Surface* paint_box(const Rect& area, SDL_Rect* painted);
  // Every window shows the figures now.
  void painted() { stale_ = false; }

 private:
  FontSource& font_;
  FpsMeter meter_;
  bool stale_ = false;
  // Where the box goes in `area`, for text of `size` pixels with `pad`
  // around it, `line` pixels a line.
  struct Layout {
    SDL_Rect box{};
    int size = 0, pad = 0, line = 0;
  };
  bool place(const Rect& area, Layout* out);
  // The box of `layout` with its top left corner at x, y of `s`.
  bool draw(SDL_Surface* s, const Layout& layout, int x, int y);

  TextMask mask_;  // kept to spare an allocation a line
  SDL_Surface* box_ = nullptr;
};

}  // namespace plat
