// The emulated display through a streaming texture of the window's renderer.
#include "platform/sdl_present.h"

#include <SDL2/SDL_syswm.h>

#include <cstdio>

#include "platform/display.h"

namespace plat {

namespace {

constexpr const char* window_title = "Orvale ScreenSaver";
constexpr int default_refresh_hz = 60;

}  // namespace

void SdlPresenter::set_bounds(const SDL_Rect& bounds, int refresh_hz) {
  bounds_ = bounds;
  refresh_us_ = 1000000 / std::uint64_t(refresh_hz > 0 ? refresh_hz : default_refresh_hz);
}

bool SdlPresenter::adopt(std::uint64_t id) {
  foreign_ = true;
  if (id == 0) {
    // SDL has no call for the root window; a hidden window of our own
    // leads to the X display, and the display to its root.
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11) {
      id = DefaultRootWindow(info.info.x11.display);
    }
    SDL_DestroyWindow(probe);
    if (id == 0) return false;
  }
  window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(std::uintptr_t(id)));
  return window_ != nullptr;
}

void SdlPresenter::window_size(int* width, int* height) const {
  *width = 0;
  *height = 0;
  if (window_) SDL_GetWindowSize(window_, width, height);
}

void SdlPresenter::set_topmost(bool on) {
  topmost_ = on;
  if (window_ && !foreign_) SDL_SetWindowAlwaysOnTop(window_, on ? SDL_TRUE : SDL_FALSE);
}

bool SdlPresenter::ensure_window() {
  if (broken_) return false;
  if (!window_) {
    Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    if (topmost_) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    window_ = SDL_CreateWindow(window_title, SDL_WINDOWPOS_UNDEFINED_DISPLAY(0),
                               SDL_WINDOWPOS_UNDEFINED_DISPLAY(0), bounds_.w, bounds_.h, flags);
    if (!window_) return fail("window");
    SDL_RaiseWindow(window_);
  }
  if (!renderer_) {
    // No PRESENTVSYNC: presenting must never hold up the drawing. A
    // window handed over may not suit OpenGL, so it gets the software one.
    Uint32 flags = foreign_ ? SDL_RENDERER_SOFTWARE : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (!renderer_ && !foreign_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return fail("renderer");
  }
  const Display& screen = display();
  if (!texture_ || texture_generation_ != screen.generation()) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 screen.width(), screen.height());
    if (!texture_) return fail("texture");
    texture_generation_ = screen.generation();
    // Keeps the picture's proportions on a window of another size, and
    // brings mouse positions back to the emulated display's pixels.
    SDL_RenderSetLogicalSize(renderer_, screen.width(), screen.height());
  }
  return true;
}

bool SdlPresenter::fail(const char* what) {
  std::fprintf(stderr, "orvale: cannot make the %s: %s\n", what, SDL_GetError());
  broken_ = true;
  return false;
}

bool SdlPresenter::pending() const { return frame_due_ || (shown_ && display().dirty()); }

void SdlPresenter::present_if_due(std::uint64_t now_us) {
  if (!pending() || now_us < next_present_us_) return;
  Display& screen = display();
  if (!ensure_window()) {
    // Nothing can be shown; waits must not keep waking for it.
    frame_due_ = false;
    screen.clear_dirty();
    return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
    screen.to_xrgb(static_cast<std::uint32_t*>(pixels), pitch / 4);
    SDL_UnlockTexture(texture_);
  }
  screen.clear_dirty();
  frame_due_ = false;
  shown_ = true;
  expose();
  next_present_us_ = now_us + refresh_us_;
}

void SdlPresenter::expose() {
  if (!renderer_ || !texture_) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void SdlPresenter::destroy() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  // A foreign window stays: SDL destroys only the windows it made.
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

}  // namespace plat
