// Presenting on Wayland without SDL's window surface, which is a texture
// there (a whole frame through OpenGL at every present): the frame is kept
// in shared-memory buffers attached to the wl_surface SDL made, and only the
// parts that changed are copied and handed to the compositor as damage.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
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

  // The frame to draw in, of the window's size in pixels (XRGB8888), whose
  // pixels stay as they were drawn; null when no memory can be had.
  SDL_Surface* surface();
  // Shows the parts drawn since the last call; all of it for none. False
  // when the connection is gone.
  bool present(const SDL_Rect* rects, int count);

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
  SDL_Surface* frame_ = nullptr;  // what is shown, in our own memory
  std::vector<std::unique_ptr<Buffer>> buffers_;
  std::vector<SDL_Rect> pending_;  // damage not yet handed over
};

}  // namespace plat
