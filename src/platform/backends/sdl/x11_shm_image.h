// A window's picture in memory shared with the X server: drawn into in
// place, and put on the window with the completion event in place of a
// round trip, never more than one put in flight.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

union _XEvent;

namespace plat {

class X11ShmImage {
 public:
  X11ShmImage() = default;
  X11ShmImage(const X11ShmImage&) = delete;
  X11ShmImage& operator=(const X11ShmImage&) = delete;
  ~X11ShmImage() { release(); }

  // An image of `width` x `height` pixels for the X window of `window`.
  // False where none can be had: another video driver, an X server without
  // MIT-SHM or out of reach of our memory (over the network), a visual other
  // than 24 bits of 8-bit red, green and blue. SDL's own window surface serves then.
  bool create(SDL_Window* window, int width, int height);
  void release();
  bool created() const { return surface_ != nullptr; }

  // The image as a surface (0x00RRGGBB), whose pixels the X server reads.
  SDL_Surface* surface() const { return surface_; }
  // Whether the image may be written and put: the last put is done, or it
  // has been waited for too long (the window gone, say) and is made sure of.
  bool ready(std::uint64_t now_us);
  // Puts the rectangles of the image at the same place on the window; the
  // server tells when it is done with them.
  void put(const SDL_Rect* rects, int count, std::uint64_t now_us);
  // Drawing on the window itself, in a pixel value of its visual: a
  // rectangle, or points (x and y of each in turn). Sent with the next put
  // or flush, in order.
  void fill(std::uint32_t pixel, int x, int y, int width, int height);
  void points(std::uint32_t pixel, const std::int16_t* xy, int count);
  void flush();

 private:
  static bool completed(void* self, const _XEvent& event);

  // Xlib's XRectangle, kept here without Xlib's headers.
  struct ClipBox {
    std::int16_t x, y;
    std::uint16_t w, h;
  };

  void* display_ = nullptr;  // ::Display*
  unsigned long window_ = 0;
  void* gc_ = nullptr;       // GC of the puts, clipped to what they put
  void* draw_gc_ = nullptr;  // GC of the drawing
  std::uint32_t foreground_ = 0;
  void* image_ = nullptr;    // XImage*
  void* segment_ = nullptr;  // XShmSegmentInfo*
  int completion_ = 0;       // the completion event's type
  SDL_Surface* surface_ = nullptr;
  bool in_flight_ = false;
  unsigned long put_serial_ = 0;
  std::uint64_t put_us_ = 0;
  std::vector<ClipBox> clip_;  // kept to spare an allocation a frame
};

}  // namespace plat
