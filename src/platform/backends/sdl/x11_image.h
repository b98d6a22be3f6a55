// A window's pixels on their way to the X server: a small ring of memory
// shared with the server, filled and put a piece at a time. The server
// keeps the window's picture, so no copy of the whole window is kept here.
// The ring has two halves: one is filled while the server reads the
// other, and a frame waits only when the server is still reading the half
// it comes back to. Seconds of that, frame after frame (colour cycling
// sped up), and the ring grows to the window's size, until frames are
// small again.
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

union _XEvent;

namespace plat {

class X11Image {
 public:
  X11Image() = default;
  X11Image(const X11Image&) = delete;
  X11Image& operator=(const X11Image&) = delete;
  ~X11Image() { release(); }

  // A ring for the X window of `window`, `width` x `height` pixels. False
  // where none can be had: another video driver, an X server without
  // MIT-SHM or out of reach of our memory (over the network), a visual
  // other than 24 bits of 8-bit red, green and blue. SDL's own window
  // surface serves then.
  bool create(SDL_Window* window, int width, int height);
  void release();
  int width() const { return width_; }
  int height() const { return height_; }

  // Whether a frame may start: the last frame's puts are done, or they
  // have been waited for too long (the window gone, say) and are made sure
  // of. A frame fills the ring from its start.
  bool begin(std::uint64_t now_us);
  // How many rows `width` pixels wide one piece may have.
  int rows_for(int width) const;
  // A piece of `width` x `height` pixels (0x00RRGGBB, `width` apart) to
  // fill, and then to put with put(); null for more than rows_for allows.
  std::uint32_t* take(int width, int height);
  // Puts the parts `clip` of the piece taken last on the window, the
  // piece's corner at x, y (the parts in window pixels).
  void put(int x, int y, const SDL_Rect* clip, int count, std::uint64_t now_us);

  // Drawing on the window itself, in a pixel value of its visual: a
  // rectangle, or points (x and y of each in turn). Sent in order with the
  // puts.
  void fill(std::uint32_t pixel, int x, int y, int width, int height);
  void points(std::uint32_t pixel, const std::int16_t* xy, int count);
  // Sends what Xlib holds, and the frame's last put.
  void flush();

 private:
  static bool completed(void* self, const _XEvent& event);
  // Sends the put waiting, asking for its completion when it is the last
  // into its half of the ring.
  void send(bool last);
  // The server is done reading half `half`, waited for if need be.
  void free_half(int half);
  bool busy() const { return busy_[0] || busy_[1]; }
  struct Segment;  // XShmSegmentInfo and its size
  static Segment* attach(void* display, std::size_t bytes);
  static void detach(void* display, Segment* segment);
  // A ring of another size, once the server is done with this one.
  void resize_ring(std::size_t bytes);
  std::size_t capacity() const;  // the ring's bytes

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
  void* image_ = nullptr;  // XImage* over the piece taken last
  Segment* segment_ = nullptr;
  int completion_ = 0;  // the completion event's type
  int width_ = 0;
  int height_ = 0;
  std::size_t used_ = 0;         // the end of the frame's last piece
  int filling_ = 0;              // the half it lies in
  std::size_t frame_bytes_ = 0;  // of the frame's pieces
  std::uint64_t big_us_ = 0;     // when the last frame too big for the small ring began
  std::uint64_t streak_us_ = 0;  // when the streak of them began
  bool waiting_ = false;         // a put, sent with the next piece or the flush
  int put_x_ = 0, put_y_ = 0;
  std::vector<ClipBox> clip_;
  // Each half: whether its last put is not done yet, and that put's serial.
  bool busy_[2] = {};
  unsigned long serial_[2] = {};
  std::uint64_t put_us_ = 0;  // when the last put was made
};

}  // namespace plat
