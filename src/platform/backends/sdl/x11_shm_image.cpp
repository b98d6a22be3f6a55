// The window's shared-memory image and its puts.
#include "platform/backends/sdl/x11_shm_image.h"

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

// A put the server has not answered for this long is made sure of with a
// round trip: the completion of a put on a window destroyed meanwhile
// never comes.
constexpr std::uint64_t put_patience_us = 250'000;

bool attach_failed = false;
int on_attach_error(::Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

}  // namespace

bool X11ShmImage::create(SDL_Window* window, int width, int height) {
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

  auto* segment = new XShmSegmentInfo{};
  XImage* image = XShmCreateImage(x, attributes.visual, 24, ZPixmap, nullptr, segment, unsigned(width),
                                  unsigned(height));
  const bool little_endian = SDL_BYTEORDER == SDL_LIL_ENDIAN;
  if (!image || image->bits_per_pixel != 32 || image->byte_order != (little_endian ? LSBFirst : MSBFirst)) {
    if (image) XDestroyImage(image);
    delete segment;
    return false;
  }
  segment->shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(height), IPC_CREAT | 0600);
  if (segment->shmid < 0) {
    XDestroyImage(image);
    delete segment;
    return false;
  }
  segment->shmaddr = static_cast<char*>(shmat(segment->shmid, nullptr, 0));
  if (segment->shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(segment->shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    delete segment;
    return false;
  }
  image->data = segment->shmaddr;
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
    image->data = nullptr;
    XDestroyImage(image);
    delete segment;
    return false;
  }
  display_ = x;
  window_ = w;
  image_ = image;
  segment_ = segment;
  gc_ = XCreateGC(x, w, 0, nullptr);
  XGCValues values{};
  values.foreground = foreground_ = 0;
  values.graphics_exposures = False;
  draw_gc_ = XCreateGC(x, w, GCForeground | GCGraphicsExposures, &values);
  completion_ = XShmGetEventBase(x) + ShmCompletion;
  surface_ = SDL_CreateRGBSurfaceWithFormatFrom(image->data, width, height, 32, image->bytes_per_line,
                                                SDL_PIXELFORMAT_RGB888);
  if (!surface_) {
    release();
    return false;
  }
  // The completion arrives as an X event SDL has no use for: it is taken
  // off the connection before SDL sees it.
  x11_tap_events(x, completion_, completed, this);
  in_flight_ = false;
  return true;
}

void X11ShmImage::release() {
  if (!display_) return;
  x11_untap_events(this);
  auto* x = static_cast<::Display*>(display_);
  auto* image = static_cast<XImage*>(image_);
  auto* segment = static_cast<XShmSegmentInfo*>(segment_);
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = nullptr;
  // The server lets go of the segment after any put still in flight.
  XShmDetach(x, segment);
  XFreeGC(x, static_cast<GC>(gc_));
  XFreeGC(x, static_cast<GC>(draw_gc_));
  XFlush(x);
  shmdt(segment->shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  delete segment;
  display_ = nullptr;
  image_ = nullptr;
  segment_ = nullptr;
  gc_ = nullptr;
  draw_gc_ = nullptr;
  window_ = 0;
  in_flight_ = false;
}

bool X11ShmImage::completed(void* self, const _XEvent& event) {
  auto* me = static_cast<X11ShmImage*>(self);
  const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
  const auto* segment = static_cast<XShmSegmentInfo*>(me->segment_);
  // An older put's completion, seen late, does not free the image.
  if (segment && done.drawable == me->window_ && done.shmseg == segment->shmseg &&
      long(done.serial - me->put_serial_) >= 0)
    me->in_flight_ = false;
  return false;
}

bool X11ShmImage::ready(std::uint64_t now_us) {
  if (!in_flight_) return true;
  if (now_us - put_us_ < put_patience_us) return false;
  XSync(static_cast<::Display*>(display_), False);
  in_flight_ = false;
  return true;
}

void X11ShmImage::put(const SDL_Rect* rects, int count, std::uint64_t now_us) {
  if (!display_ || count <= 0) return;
  auto* x = static_cast<::Display*>(display_);
  auto* image = static_cast<XImage*>(image_);
  const GC gc = static_cast<GC>(gc_);
  // One put of the rectangles' bounding box through a clip of the
  // rectangles themselves: the server's cost is mostly per request, and a
  // frame's changes are hundreds of small rectangles.
  clip_.resize(std::size_t(count));
  int left = rects[0].x, top = rects[0].y, right = left, bottom = top;
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    clip_[std::size_t(i)] = ClipBox{std::int16_t(r.x), std::int16_t(r.y), std::uint16_t(r.w), std::uint16_t(r.h)};
    left = std::min(left, r.x);
    top = std::min(top, r.y);
    right = std::max(right, r.x + r.w);
    bottom = std::max(bottom, r.y + r.h);
  }
  static_assert(sizeof(ClipBox) == sizeof(XRectangle));
  XSetClipRectangles(x, gc, 0, 0, reinterpret_cast<XRectangle*>(clip_.data()), count, Unsorted);
  // The completion tells that the server is done reading the image.
  put_serial_ = NextRequest(x);
  XShmPutImage(x, window_, gc, image, left, top, left, top, unsigned(right - left), unsigned(bottom - top), True);
  XFlush(x);
  in_flight_ = true;
  put_us_ = now_us;
}

}  // namespace plat

namespace plat {

void X11ShmImage::fill(std::uint32_t pixel, int x, int y, int width, int height) {
  if (!display_ || width <= 0 || height <= 0) return;
  auto* d = static_cast<::Display*>(display_);
  const GC gc = static_cast<GC>(draw_gc_);
  if (pixel != foreground_) XSetForeground(d, gc, foreground_ = pixel);
  XFillRectangle(d, window_, gc, x, y, unsigned(width), unsigned(height));
}

void X11ShmImage::points(std::uint32_t pixel, const std::int16_t* xy, int count) {
  if (!display_ || count <= 0) return;
  auto* d = static_cast<::Display*>(display_);
  const GC gc = static_cast<GC>(draw_gc_);
  if (pixel != foreground_) XSetForeground(d, gc, foreground_ = pixel);
  static_assert(sizeof(XPoint) == 2 * sizeof(std::int16_t));
  // Xlib sends as many requests as the server's greatest request needs.
  XDrawPoints(d, window_, gc, reinterpret_cast<XPoint*>(const_cast<std::int16_t*>(xy)), count,
              CoordModeOrigin);
}

void X11ShmImage::flush() {
  if (display_) XFlush(static_cast<::Display*>(display_));
}

}  // namespace plat
