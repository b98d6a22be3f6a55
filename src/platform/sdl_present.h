// Presenting the emulated display in an SDL window: making the window (or
// taking over one xscreensaver hands over), converting the framebuffer and
// showing it at most once per display refresh.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

namespace plat {

class SdlPresenter {
 public:
  ~SdlPresenter() { destroy(); }

  // The area of the desktop a window of our own covers, and how often the
  // display refreshes.
  void set_bounds(const SDL_Rect& bounds, int refresh_hz);
  // Takes over an existing X window (the root window for id 0). False when
  // there is no such window.
  bool adopt(std::uint64_t id);
  bool foreign() const { return foreign_; }
  // The window's size in pixels; 0 x 0 before there is a window.
  void window_size(int* width, int* height) const;
  void set_topmost(bool on);

  // The platform asked for the display to be shown.
  void request() { frame_due_ = true; }
  // Something waits to be shown; the first request brings the window up,
  // from then on any change shows.
  bool pending() const;
  // When the next frame may be shown.
  std::uint64_t next_present_us() const { return next_present_us_; }
  // Shows the display when a frame is pending and the refresh is due.
  void present_if_due(std::uint64_t now_us);
  // Shows the last frame again (the window was uncovered).
  void expose();

  // The window a message box should belong to, if any.
  SDL_Window* owner() const { return window_ && !foreign_ ? window_ : nullptr; }
  // Gives back the window and everything drawn for it.
  void destroy();

 private:
  bool ensure_window();
  bool fail(const char* what);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::uint32_t texture_generation_ = 0;
  SDL_Rect bounds_{0, 0, 0, 0};
  bool foreign_ = false;
  bool topmost_ = false;
  bool broken_ = false;
  bool shown_ = false;
  bool frame_due_ = false;
  std::uint64_t refresh_us_ = 1000000 / 60;
  std::uint64_t next_present_us_ = 0;
};

}  // namespace plat
