// Shared-memory buffers on the wl_surface of an SDL window: a buffer the
// compositor is not reading is drawn where it lacks the frame, and then
// attached with the frame's damage.
#include "platform/backends/sdl/wayland_shm.h"

#include <SDL2/SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

// More than this many parts waiting for a buffer: the whole frame is drawn.
constexpr std::size_t max_parts = 64;
// Buffers the compositor may hold at once before a frame waits for one.
constexpr std::size_t max_buffers = 3;

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && !*static_cast<wl_shm**>(data))
    *static_cast<wl_shm**>(data) = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {on_global, on_global_remove};

}  // namespace

struct WaylandShm::Buffer {
  wl_buffer* buffer = nullptr;
  void* pixels = nullptr;
  std::size_t size = 0;
  bool busy = false;  // the compositor reads it
  // What it lacks of the frame; `whole` when that is everything.
  std::vector<SDL_Rect> missing;
  bool whole = true;

  ~Buffer() {
    if (buffer) wl_buffer_destroy(buffer);
    if (pixels) munmap(pixels, size);
  }
  static void released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
};

namespace {
const wl_buffer_listener buffer_listener = {WaylandShm::Buffer::released};
}  // namespace

std::unique_ptr<WaylandShm> WaylandShm::make(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND || !info.info.wl.surface)
    return nullptr;
  std::unique_ptr<WaylandShm> shm(new WaylandShm);
  shm->display_ = info.info.wl.display;
  shm->wl_surface_ = info.info.wl.surface;
  shm->window_ = window;
  // The globals through a queue of our own, so that SDL's events wait for
  // SDL; the buffers' releases come on the queue SDL dispatches anyway.
  shm->queue_ = wl_display_create_queue(shm->display_);
  if (!shm->queue_) return nullptr;
  wl_display* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(shm->display_));
  if (!wrapped) return nullptr;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), shm->queue_);
  wl_registry* registry = wl_display_get_registry(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  wl_registry_add_listener(registry, &registry_listener, &shm->shm_);
  wl_display_roundtrip_queue(shm->display_, shm->queue_);
  wl_registry_destroy(registry);
  if (!shm->shm_) return nullptr;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(shm->shm_), nullptr);
  shm->damage_buffer_ =
      wl_proxy_get_version(reinterpret_cast<wl_proxy*>(shm->wl_surface_)) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
  return shm;
}

WaylandShm::~WaylandShm() {
  drop_buffers();
  if (shm_) wl_shm_destroy(shm_);
  if (queue_) wl_event_queue_destroy(queue_);
}

void WaylandShm::drop_buffers() {
  buffers_.clear();
  pending_.clear();
}

bool WaylandShm::size(int* width, int* height) {
  SDL_GetWindowSizeInPixels(window_, width, height);
  if (*width <= 0 || *height <= 0) return false;
  if (*width != width_ || *height != height_) {
    drop_buffers();
    width_ = *width;
    height_ = *height;
  }
  return true;
}

WaylandShm::Buffer* WaylandShm::free_buffer() {
  for (auto& b : buffers_)
    if (!b->busy) return b.get();
  if (buffers_.size() >= max_buffers) return nullptr;
  const int stride = width_ * 4;
  auto b = std::make_unique<Buffer>();
  b->size = std::size_t(stride) * std::size_t(height_);
  const int fd = memfd_create("orvale-frame", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, off_t(b->size)) != 0) {
    close(fd);
    return nullptr;
  }
  b->pixels = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (b->pixels == MAP_FAILED) {
    b->pixels = nullptr;
    close(fd);
    return nullptr;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int(b->size));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width_, height_, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b->buffer, &buffer_listener, b.get());
  buffers_.push_back(std::move(b));
  return buffers_.back().get();
}

bool WaylandShm::present(const SDL_Rect* rects, int count, const Render& render) {
  if (width_ <= 0 || height_ <= 0) return true;
  const SDL_Rect all{0, 0, width_, height_};
  if (count <= 0) {
    rects = &all;
    count = 1;
  }
  // Every buffer lacks what changed; the one shown now gets it.
  for (auto& b : buffers_) {
    if (b->whole) continue;
    b->missing.insert(b->missing.end(), rects, rects + count);
    if (b->missing.size() > max_parts) b->whole = true;
  }
  // Releases arrive on SDL's queue; read what is there without waiting.
  wl_display_dispatch_pending(display_);
  Buffer* b = free_buffer();
  if (!b) {
    // All held by the compositor: shown with the next frame instead.
    pending_.insert(pending_.end(), rects, rects + count);
    return wl_display_flush(display_) >= 0 || errno == EAGAIN;
  }
  auto draw = [&](const SDL_Rect& r) {
    SDL_Rect c;
    if (!SDL_IntersectRect(&r, &all, &c)) return;
    auto* pixels = static_cast<std::uint32_t*>(b->pixels);
    render(c, pixels + std::size_t(c.y) * std::size_t(width_) + std::size_t(c.x), std::size_t(width_));
  };
  if (b->whole) {
    draw(all);
  } else {
    for (const SDL_Rect& r : b->missing) draw(r);
  }
  b->missing.clear();
  b->whole = false;
  b->busy = true;
  wl_surface_attach(wl_surface_, b->buffer, 0, 0);
  auto damage = [&](const SDL_Rect& r) {
    if (damage_buffer_)
      wl_surface_damage_buffer(wl_surface_, r.x, r.y, r.w, r.h);
    else
      wl_surface_damage(wl_surface_, r.x, r.y, r.w, r.h);
  };
  for (const SDL_Rect& r : pending_) damage(r);
  pending_.clear();
  for (int i = 0; i < count; ++i) damage(rects[i]);
  wl_surface_commit(wl_surface_);
  return wl_display_flush(display_) >= 0 || errno == EAGAIN;
}

}  // namespace plat
