// The ring of a window's pixels, its puts, and the server's drawing.
#include "platform/backends/sdl/x11_image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

#include "platform/backends/sdl/x11_events.h"
#include "platform/backends/sdl/x11_window.h"

namespace plat {

namespace {

// The ring: a sixteenth of the window, and no less than a quarter of a
// megabyte. An ordinary frame puts far less (the server draws the lines);
// a whole window goes round it 16 times.
constexpr std::size_t ring_share = 16;
constexpr std::size_t least_ring_bytes = 256 * 1024;

// A put the server has not answered for this long is made sure of with a
// round trip: the completion of a put on a window destroyed meanwhile
// never comes.
constexpr std::uint64_t put_patience_us = 250'000;

// How long frames keep going round the small ring, none more than a
// quarter of a second after the last, before it grows to the window's size
// (colour cycling sped up, or an effect whose cycling recolours most of the
// screen every frame; a sweep or the first seconds of an effect do not
// count), and how long it stays so once frames are small again. Going
// round costs a wake-up of the server a half: with cycling sped up, a fifth
// to a half more CPU at 1080p than puts from a ring of the window's size.
constexpr std::uint64_t streak_gap_us = 250'000;
constexpr std::uint64_t grow_after_us = 10'000'000;
constexpr std::uint64_t grown_us = 10'000'000;

// Rings of whole cache lines, so that the second half starts on one too:
// the server reads a piece from its offset in the segment.
std::size_t lines(std::size_t bytes) { return (bytes + 127) & ~std::size_t(127); }
std::size_t whole_ring(int width, int height) { return lines(std::size_t(width) * std::size_t(height) * 4); }
std::size_t small_ring(int width, int height) {
  const std::size_t window_bytes = whole_ring(width, height);
  return std::min(window_bytes, lines(std::max(least_ring_bytes, window_bytes / ring_share)));
}

bool attach_failed = false;
int on_attach_error(::Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

}  // namespace

struct X11Image::Segment : XShmSegmentInfo {
  std::size_t capacity = 0;
};

X11Image::Segment* X11Image::attach(void* display, std::size_t bytes) {
  auto* x = static_cast<::Display*>(display);
  auto* segment = new Segment{};
  segment->capacity = bytes;
  segment->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment->shmid < 0) {
    delete segment;
    return nullptr;
  }
  segment->shmaddr = static_cast<char*>(shmat(segment->shmid, nullptr, 0));
  if (segment->shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(segment->shmid, IPC_RMID, nullptr);
    delete segment;
    return nullptr;
  }
  segment->readOnly = False;
  // A server that cannot reach our memory says so only in an error, after
  // a round trip; the handler of the rest of the program is kept aside.
  attach_failed = false;
  XErrorHandler previous = XSetErrorHandler(on_attach_error);
  const Status attached = XShmAttach(x, segment);
  XSync(x, False);
  XSetErrorHandler(previous);
  // The segment goes with the last of the two processes to let go of it,
  // even when this one ends without a word.
  shmctl(segment->shmid, IPC_RMID, nullptr);
  if (!attached || attach_failed) {
    shmdt(segment->shmaddr);
    delete segment;
    return nullptr;
  }
  return segment;
}

void X11Image::detach(void* display, Segment* segment) {
  // The server lets go of the segment after any put still in flight.
  XShmDetach(static_cast<::Display*>(display), segment);
  shmdt(segment->shmaddr);
  delete segment;
}

void X11Image::resize_ring(std::size_t bytes) {
  Segment* segment = attach(display_, bytes);
  if (!segment) return;  // the ring as it was
  detach(display_, segment_);
  segment_ = segment;
  static_cast<XImage*>(image_)->obdata = reinterpret_cast<char*>(segment);
}

bool X11Image::create(SDL_Window* window, int width, int height) {
  release();
  const XWindow xw = x_window_of(window);
  if (width <= 0 || height <= 0 || !xw.display) return false;
  ::Display* x = xw.display;
  const ::Window w = xw.window;
  if (!XShmQueryExtension(x)) return false;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(x, w, &attributes)) return false;
  const Visual* v = attributes.visual;
  // Xvfb's default visual is DirectColor, whose pixels have the same
  // layout; SDL's own image takes either.
  const bool true_colour = v && (v->c_class == TrueColor || v->c_class == DirectColor);
  if (attributes.depth != 24 || !true_colour || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 ||
      v->blue_mask != 0xFF)
    return false;

  auto* segment = attach(x, small_ring(width, height));
  if (!segment) return false;
  XImage* image =
      XShmCreateImage(x, attributes.visual, 24, ZPixmap, segment->shmaddr, segment, unsigned(width), 1);
  const bool little_endian = SDL_BYTEORDER == SDL_LIL_ENDIAN;
  if (!image || image->bits_per_pixel != 32 || image->byte_order != (little_endian ? LSBFirst : MSBFirst)) {
    if (image) {
      image->data = nullptr;
      XDestroyImage(image);
    }
    detach(x, segment);
    return false;
  }
  display_ = x;
  window_ = w;
  image_ = image;
  segment_ = segment;
  width_ = width;
  height_ = height;
  used_ = frame_bytes_ = 0;
  filling_ = 0;
  big_us_ = streak_us_ = 0;
  XGCValues values{};
  values.foreground = foreground_ = 0;
  values.graphics_exposures = False;
  gc_ = XCreateGC(x, w, GCGraphicsExposures, &values);
  draw_gc_ = XCreateGC(x, w, GCForeground | GCGraphicsExposures, &values);
  waiting_ = false;
  busy_[0] = busy_[1] = false;
  completion_ = XShmGetEventBase(x) + ShmCompletion;
  // The completion arrives as an X event SDL has no use for: it is taken
  // off the connection before SDL sees it.
  x11_tap_events(x, completion_, completed, this);
  return true;
}

void X11Image::release() {
  if (!display_) return;
  x11_untap_events(this);
  auto* x = static_cast<::Display*>(display_);
  auto* image = static_cast<XImage*>(image_);
  detach(x, segment_);
  XFreeGC(x, static_cast<GC>(gc_));
  XFreeGC(x, static_cast<GC>(draw_gc_));
  XFlush(x);
  image->data = nullptr;
  XDestroyImage(image);
  display_ = nullptr;
  image_ = nullptr;
  segment_ = nullptr;
  gc_ = nullptr;
  draw_gc_ = nullptr;
  window_ = 0;
  waiting_ = false;
  width_ = height_ = 0;
  used_ = frame_bytes_ = 0;
  busy_[0] = busy_[1] = false;
}

bool X11Image::completed(void* self, const _XEvent& event) {
  auto* me = static_cast<X11Image*>(self);
  const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
  const Segment* segment = me->segment_;
  // An older put's completion, seen late, does not free a half.
  if (segment && done.drawable == me->window_ && done.shmseg == segment->shmseg)
    for (int half = 0; half < 2; ++half)
      if (me->busy_[half] && long(done.serial - me->serial_[half]) >= 0) me->busy_[half] = false;
  return false;
}

bool X11Image::begin(std::uint64_t now_us) {
  if (!display_) return true;
  if (busy()) {
    if (now_us - put_us_ < put_patience_us) return false;
    XSync(static_cast<::Display*>(display_), False);
    busy_[0] = busy_[1] = false;
  }
  // The last frame would have gone round the small ring: the streak goes
  // on, or a new one begins.
  const std::size_t small = small_ring(width_, height_);
  const std::size_t whole = whole_ring(width_, height_);
  if (frame_bytes_ > small) {
    if (now_us - big_us_ > streak_gap_us) streak_us_ = now_us;
    big_us_ = now_us;
  }
  frame_bytes_ = 0;
  const bool streak = now_us - big_us_ <= streak_gap_us && now_us - streak_us_ >= grow_after_us;
  if (streak && capacity() < whole)
    resize_ring(whole);
  else if (capacity() > small && now_us - big_us_ > grown_us)
    resize_ring(small);
  used_ = 0;
  filling_ = 0;
  return true;
}

std::size_t X11Image::capacity() const { return segment_ ? segment_->capacity : 0; }

int X11Image::rows_for(int width) const {
  if (width <= 0) return 0;
  return int(std::max<std::size_t>(1, capacity() / 2 / (std::size_t(width) * 4)));
}

std::uint32_t* X11Image::take(int width, int height) {
  if (!display_ || width <= 0 || height <= 0) return nullptr;
  const std::size_t half = capacity() / 2;
  const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  if (bytes > half) return nullptr;
  if (used_ + bytes > std::size_t(filling_ + 1) * half) {
    // On to the other half: the put waiting is the last into this one.
    send(true);
    filling_ = 1 - filling_;
    free_half(filling_);
    used_ = std::size_t(filling_) * half;
  } else {
    send(false);
  }
  auto* image = static_cast<XImage*>(image_);
  image->data = segment_->shmaddr + used_;
  image->width = width;
  image->height = height;
  image->bytes_per_line = width * 4;
  used_ += bytes;
  frame_bytes_ += bytes;
  return reinterpret_cast<std::uint32_t*>(image->data);
}

void X11Image::put(int x, int y, const SDL_Rect* clip, int count, std::uint64_t now_us) {
  if (!display_ || count <= 0) return;
  clip_.resize(std::size_t(count));
  for (int i = 0; i < count; ++i)
    clip_[std::size_t(i)] = ClipBox{std::int16_t(clip[i].x), std::int16_t(clip[i].y),
                                    std::uint16_t(clip[i].w), std::uint16_t(clip[i].h)};
  put_x_ = x;
  put_y_ = y;
  waiting_ = true;
  put_us_ = now_us;
}

void X11Image::send(bool last) {
  if (!waiting_) return;
  waiting_ = false;
  auto* d = static_cast<::Display*>(display_);
  auto* image = static_cast<XImage*>(image_);
  const GC gc = static_cast<GC>(gc_);
  // One put of the piece through a clip of its parts: the server's cost
  // is mostly per request, and a recoloured frame is thousands of parts.
  static_assert(sizeof(ClipBox) == sizeof(XRectangle));
  XSetClipRectangles(d, gc, 0, 0, reinterpret_cast<XRectangle*>(clip_.data()), int(clip_.size()), Unsorted);
  // Only a half's last put asks to be told when the server is done: the
  // half is free again then.
  const int half = std::size_t(image->data - segment_->shmaddr) < capacity() / 2 ? 0 : 1;
  if (last) {
    serial_[half] = NextRequest(d);
    busy_[half] = true;
  }
  XShmPutImage(d, window_, gc, image, 0, 0, put_x_, put_y_, unsigned(image->width), unsigned(image->height),
               last ? True : False);
}

void X11Image::free_half(int half) {
  if (!busy_[half]) return;
  auto* d = static_cast<::Display*>(display_);
  // Most often the completion is in already, unread; else a round trip.
  XEventsQueued(d, QueuedAfterFlush);
  if (!busy_[half]) return;
  XSync(d, False);
  busy_[0] = busy_[1] = false;
}

void X11Image::fill(std::uint32_t pixel, int x, int y, int width, int height) {
  if (!display_ || width <= 0 || height <= 0) return;
  auto* d = static_cast<::Display*>(display_);
  const GC gc = static_cast<GC>(draw_gc_);
  if (pixel != foreground_) XSetForeground(d, gc, foreground_ = pixel);
  XFillRectangle(d, window_, gc, x, y, unsigned(width), unsigned(height));
}

void X11Image::points(std::uint32_t pixel, const std::int16_t* xy, int count) {
  if (!display_ || count <= 0) return;
  auto* d = static_cast<::Display*>(display_);
  const GC gc = static_cast<GC>(draw_gc_);
  if (pixel != foreground_) XSetForeground(d, gc, foreground_ = pixel);
  static_assert(sizeof(XPoint) == 2 * sizeof(std::int16_t));
  // Xlib sends as many requests as the server's greatest request needs.
  XDrawPoints(d, window_, gc, reinterpret_cast<XPoint*>(const_cast<std::int16_t*>(xy)), count,
              CoordModeOrigin);
}

void X11Image::flush() {
  if (!display_) return;
  send(true);
  XFlush(static_cast<::Display*>(display_));
}

}  // namespace plat
