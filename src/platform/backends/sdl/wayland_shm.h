// Presenting on Wayland without SDL's window surface, which is a texture
// there (a whole frame through OpenGL at every present): the frame goes
// into shared-memory buffers attached to the wl_surface SDL made, only
// where each lacks it, and what changed is handed to the compositor as
// damage.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct wl_display;
struct wl_surface;
struct wl_shm;
struct wl_event_queue;

namespace plat {

class WaylandShm {
 public:
  ~WaylandShm();
  // For a window of SDL's Wayland driver; null when it has no wl_surface or
  // the compositor no shared memory (SDL's own surface serves then).
  static std::unique_ptr<WaylandShm> make(SDL_Window* window);

  // The window's size in pixels; false while it has none.
  bool size(int* width, int* height);
  // The window's pixels of a rectangle, as 0x00RRGGBB rows `pitch` pixels
  // apart from `out`.
  using Render = std::function<void(const SDL_Rect& r, std::uint32_t* out, std::size_t pitch)>;
  // Shows the parts that changed since the last call (all of it for none):
  // a buffer the compositor is not reading gets them, and what else it
  // lacks of the frame, from `render`. False when the connection is gone
  // or no memory can be had.
  bool present(const SDL_Rect* rects, int count, const Render& render);

  struct Buffer;

 private:
  WaylandShm() = default;
  Buffer* free_buffer();
  void drop_buffers();

  ::wl_display* display_ = nullptr;
  ::wl_surface* wl_surface_ = nullptr;
  ::wl_shm* shm_ = nullptr;
  ::wl_event_queue* queue_ = nullptr;
  bool damage_buffer_ = false;  // wl_surface version 4 and later
  SDL_Window* window_ = nullptr;
  int width_ = 0;  // of the buffers
  int height_ = 0;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<SDL_Rect> pending_;  // damage not yet handed over
};

}  // namespace plat
