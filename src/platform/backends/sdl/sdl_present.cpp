// The emulated display through a ring of memory shared with the X server
// (which keeps the window's picture and draws the lines itself), buffers of
// our own on Wayland, or SDL's window surface: no renderer, no texture.
#include "platform/backends/sdl/sdl_present.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/display/display.h"
#include "platform/backends/sdl/x11_window.h"
#include "platform/display/rect.h"

namespace plat {

namespace {

constexpr const char* window_title = "Orvale ScreenSaver";
constexpr int default_refresh_hz = 60;
// How soon a frame held back by a put still in flight is tried again; the
// put's completion wakes the wait sooner.
constexpr std::uint64_t busy_retry_us = 2'000;

// The first of `count` shown pixels whose source (v * from / count) is at
// least `v`: the inverse of the nearest-pixel scaling.
int first_shown(int v, int from, int count) {
  return from > 0 ? int((std::int64_t(v) * count + from - 1) / from) : 0;
}

Rect rect_of(const SDL_Rect& r) { return Rect{r.x, r.y, r.x + r.w, r.y + r.h}; }
SDL_Rect sdl_rect(const Rect& r) { return SDL_Rect{r.left, r.top, width_of(r), height_of(r)}; }

// The surfaces SDL gives on X11 at depth 24 and 32, written directly.
bool direct_format(const SDL_Surface* s) {
  return s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
}

// Asks the window manager, before the window is mapped, for a fullscreen
// window above the others (panels and docks included). SDL's own fullscreen
// asks after mapping and then waits up to a tenth of a second to see the
// window manager act, which is most of the time to the first picture.
bool ask_fullscreen_before_mapping(SDL_Window* window, bool topmost) {
  const XWindow xw = x_window_of(window);
  if (!xw.display) return false;
  ::Display* x = xw.display;
  Atom states[2] = {XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False),
                    XInternAtom(x, "_NET_WM_STATE_ABOVE", False)};
  XChangeProperty(x, xw.window, XInternAtom(x, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(states), topmost ? 2 : 1);
  return true;
}

// A dialog's window is as large as the dialog, no more and no less: tiling
// window managers float a window whose least and greatest sizes agree,
// instead of stretching it over their tiles.
void fix_size(SDL_Window* window, const Rect& area) {
  SDL_SetWindowMinimumSize(window, width_of(area), height_of(area));
  SDL_SetWindowMaximumSize(window, width_of(area), height_of(area));
}

bool wayland_driver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "wayland") == 0;
}

// A new window comes up on top with the keyboard where the window manager
// lets it. On Wayland SDL asks the compositor by a token that it uses when
// the compositor's answer comes; a window gone by then (one that could not
// be drawn in) makes sway 1.7 crash, and the session with it. A Wayland
// compositor gives a new window the keyboard anyway.
void raise(SDL_Window* window) {
  if (!wayland_driver()) SDL_RaiseWindow(window);
}

// Asks the window manager, before the window is mapped, to treat it as a
// dialog: no taskbar entry of its own, placed over its owner.
void ask_dialog_type_before_mapping(SDL_Window* window) {
  const XWindow xw = x_window_of(window);
  if (!xw.display) return;
  ::Display* x = xw.display;
  Atom type = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(x, xw.window, XInternAtom(x, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
}

// Drivers that show nothing have no desktop to cover: their windows keep
// the size of the monitors they were given.
bool offscreen_driver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

}  // namespace

void SdlPresenter::set_monitors(const std::vector<Rect>& monitors, MonitorLayout layout, int refresh_hz) {
  monitors_ = monitors;
  layout_ = layout;
  refresh_us_ = 1000000 / std::uint64_t(refresh_hz > 0 ? refresh_hz : default_refresh_hz);
}

void SdlPresenter::display_size(int* width, int* height) const {
  const LayoutPlan plan = plan_layout(monitors_, 0, layout_, *width, *height, Display::max_side);
  *width = plan.width;
  *height = plan.height;
}

bool SdlPresenter::adopt(std::uint64_t id) {
  foreign_ = true;
  if (id == 0) {
    // SDL has no call for the root window; a hidden window of our own
    // leads to the X display, and the display to its root.
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe) return false;
    if (const XWindow x = x_window_of(probe); x.display) id = DefaultRootWindow(x.display);
    SDL_DestroyWindow(probe);
    if (id == 0) return false;
  }
  SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(std::uintptr_t(id)));
  if (!window) return false;
  views_.clear();
  views_.emplace_back();
  views_[0].window = window;
  return true;
}

void SdlPresenter::window_size(int* width, int* height) const {
  *width = 0;
  *height = 0;
  if (foreign_ && !views_.empty()) SDL_GetWindowSizeInPixels(views_[0].window, width, height);
}

void SdlPresenter::set_topmost(bool on) {
  topmost_ = on;
  if (foreign_) return;
  for (View& v : views_) SDL_SetWindowAlwaysOnTop(v.window, on ? SDL_TRUE : SDL_FALSE);
}

void SdlPresenter::set_area(const Rect* area, const char* title) {
  if (!area) {
    if (foreign_ || !area_mode_) return;
    area_mode_ = false;
    dialogs_.clear();
    destroy();
    frame_due_ = true;
    return;
  }
  DialogWindow one;
  one.area = *area;
  one.title = title;
  set_dialogs(&one, 1);
}

void SdlPresenter::set_dialogs(const DialogWindow* dialogs, std::size_t count) {
  if (foreign_) return;
  if (!area_mode_) destroy();  // the monitors' windows give way to the dialogs' own
  area_mode_ = true;
  dialogs_.clear();
  for (std::size_t i = 0; i < count; ++i)
    dialogs_.push_back(DialogSpec{dialogs[i].dialog, dialogs[i].owner, dialogs[i].area,
                                  dialogs[i].title ? dialogs[i].title : ""});
  // The windows follow at the next present, so that a box that comes and
  // goes at once never gets one.
  dialogs_changed_ = true;
  frame_due_ = true;
}

Hwnd SdlPresenter::dialog_of(Uint32 window_id) const {
  const View* v = view_of(window_id);
  return v ? v->dialog : 0;
}

SDL_Window* SdlPresenter::make_dialog_window(const DialogSpec& spec) {
  const int w = std::max(1, width_of(spec.area)), h = std::max(1, height_of(spec.area));
  SDL_Window* window = SDL_CreateWindow(spec.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return nullptr;
  fix_size(window, Rect{0, 0, w, h});
  ask_dialog_type_before_mapping(window);
  for (const View& v : views_)
    if (spec.owner && v.dialog == spec.owner) SDL_SetWindowModalFor(window, v.window);
  SDL_ShowWindow(window);
  // SDL's Wayland driver makes the toplevel only when the window is shown,
  // and the sizes asked for before then do not reach it.
  if (wayland_driver()) fix_size(window, Rect{0, 0, w, h});
  raise(window);
  return window;
}

// The dialog windows as dialogs_ lists them: the gone ones destroyed (owned
// ones first), the new ones made (owners first), the others retitled.
bool SdlPresenter::sync_dialog_windows() {
  dialogs_changed_ = false;
  auto listed = [this](const View& v) {
    return std::any_of(dialogs_.begin(), dialogs_.end(), [&](const DialogSpec& d) { return d.dialog == v.dialog; });
  };
  for (std::size_t i = views_.size(); i-- > 0;) {
    if (listed(views_[i])) continue;
    views_[i].image.reset();  // before its window
    SDL_DestroyWindow(views_[i].window);
    views_.erase(views_.begin() + std::ptrdiff_t(i));
  }
  for (const DialogSpec& d : dialogs_) {
    auto it = std::find_if(views_.begin(), views_.end(), [&](const View& v) { return v.dialog == d.dialog; });
    if (it == views_.end()) {
      View v;
      v.dialog = d.dialog;
      v.window = make_dialog_window(d);
      if (!v.window) return fail("window");
      views_.push_back(std::move(v));
      continue;
    }
    if (d.title != SDL_GetWindowTitle(it->window)) SDL_SetWindowTitle(it->window, d.title.c_str());
    int w = 0, h = 0;
    SDL_GetWindowSize(it->window, &w, &h);
    if (w != width_of(d.area) || h != height_of(d.area)) {
      fix_size(it->window, d.area);
      SDL_SetWindowSize(it->window, width_of(d.area), height_of(d.area));
    }
  }
  plan_sources();
  return true;
}

SDL_Window* SdlPresenter::owner() const { return !foreign_ && !views_.empty() ? views_[0].window : nullptr; }

SDL_Window* SdlPresenter::make_window(const Rect& monitor) {
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (topmost_) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  // A Wayland window is fullscreen from its first configure on: one asked
  // for afterwards is first laid out as a tile, then drawn again.
  if (wayland_driver()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window =
      SDL_CreateWindow(window_title, monitor.left, monitor.top, width_of(monitor), height_of(monitor), flags);
  if (!window) return nullptr;
  const bool asked = ask_fullscreen_before_mapping(window, topmost_);
  SDL_ShowWindow(window);
  if (!asked && !offscreen_driver()) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  return window;
}

bool SdlPresenter::ensure_windows() {
  if (broken_) return false;
  if (area_mode_) {
    // Desktop windows of the dialogs' sizes, where the window manager puts
    // them, with a title bar and a close button.
    if (dialogs_changed_ && !sync_dialog_windows()) return false;
  } else if (views_.empty()) {
    if (monitors_.empty()) return fail("window");
    views_.resize(monitors_.size());
    // The primary monitor's window last, so that it is the one on top
    // with the keyboard.
    for (std::size_t i = views_.size(); i-- > 0;) {
      views_[i].monitor = monitors_[i];
      views_[i].window = make_window(monitors_[i]);
      if (!views_[i].window) return fail("window");
    }
    raise(views_[0].window);
  }
  if (generation_ != display().generation()) plan_sources();
  return true;
}

void SdlPresenter::plan_sources() {
  const Display& screen = display();
  generation_ = screen.generation();
  const Rect whole{0, 0, screen.width(), screen.height()};
  if (foreign_) {
    views_[0].source = whole;
  } else if (area_mode_) {
    for (View& v : views_)
      for (const DialogSpec& d : dialogs_)
        if (d.dialog == v.dialog) v.source = intersect(d.area, whole);
  } else {
    const LayoutPlan plan =
        plan_layout(monitors_, 0, layout_, screen.width(), screen.height(), Display::max_side);
    for (std::size_t i = 0; i < views_.size(); ++i) views_[i].source = intersect(plan.sources[i], whole);
  }
  for (View& v : views_) v.fresh = true;
}

bool SdlPresenter::fail(const char* what) {
  // SDL does not always say why (its Wayland driver has no surface of its
  // own and may give no reason for it): then what was tried.
  const char* why = SDL_GetError();
  const char* driver = SDL_GetCurrentVideoDriver();
  if (why && *why)
    std::fprintf(stderr, "orvale: cannot make the %s: %s\n", what, why);
  else
    std::fprintf(stderr, "orvale: cannot make the %s: SDL's %s video driver gave no reason\n", what,
                 driver ? driver : "unknown");
  broken_ = true;
  return false;
}

bool SdlPresenter::pending() const {
  if (frame_due_) return true;
  if (!shown_) return false;
  if (display().dirty() || (fps_ && fps_->stale())) return true;
  for (const View& v : views_)
    if (v.fresh || v.exposed) return true;
  return false;
}

void SdlPresenter::present_if_due(std::uint64_t now_us) {
  if (fps_) fps_->update(now_us);
  if (!pending() || now_us < next_present_us_) return;
  Display& screen = display();
  if (!ensure_windows()) {
    // Nothing can be shown; waits must not keep waking for it.
    frame_due_ = false;
    screen.clear_dirty();
    return;
  }
  // A ring the server still reads is not written: the frame waits, and
  // what changed meanwhile joins it.
  for (View& v : views_) {
    if (v.image && !v.image->begin(now_us)) {
      next_present_us_ = now_us + busy_retry_us;
      return;
    }
  }
  if (fps_ && (frame_due_ || screen.dirty())) fps_->meter().frame_shown();
  // What was drawn goes as drawing only to a view that can take it.
  if (views_.size() != 1 || !draws_itself(views_[0])) screen.set_logging(false);
  screen.changes().rects(&changed_);
  screen.xrgb_table(table_.pixel);
  table_.prepare();
  for (View& v : views_) {
    if (!draw_view(v, now_us)) {
      fail("window surface");
      break;
    }
  }
  if (fps_) fps_->painted();
  screen.clear_dirty();
  if (!broken_) screen.set_logging(views_.size() == 1 && draws_itself(views_[0]));
  frame_due_ = false;
  shown_ = true;
  next_present_us_ = now_us + refresh_us_;
}

void SdlPresenter::lay_out(View& v) {
  v.shown = empty(v.source)
                ? Rect{}
                : fit_into(width_of(v.source), height_of(v.source), Rect{0, 0, v.surface_w, v.surface_h});
  const int sw = width_of(v.source);
  const int sh = height_of(v.source);
  const int dw = width_of(v.shown);
  const int dh = height_of(v.shown);
  v.columns.clear();
  v.rows.clear();
  if (dw == sw && dh == sh) return;
  v.columns.resize(std::size_t(std::max(dw, 0)));
  v.rows.resize(std::size_t(std::max(dh, 0)));
  for (int i = 0; i < dw; ++i) v.columns[i] = v.source.left + int(std::int64_t(i) * sw / dw);
  for (int i = 0; i < dh; ++i) v.rows[i] = v.source.top + int(std::int64_t(i) * sh / dh);
}

// The window's pixels go through our own ring on X11 (nothing of the
// window kept), from buffers of our own on Wayland, else from SDL's window
// surface. False when there is nothing to draw in.
bool SdlPresenter::prepare(View& v) {
  int w = 0;
  int h = 0;
  SDL_Surface* s = nullptr;
  if (wayland_driver()) {
    // On Wayland, SDL's window surface is a texture that every update
    // uploads and draws whole through OpenGL; our own buffers take only
    // what changed. SDL_FRAMEBUFFER_ACCELERATION set in the environment
    // asks for SDL's.
    if (!v.image_tried) {
      v.image_tried = true;
      if (!SDL_getenv("SDL_FRAMEBUFFER_ACCELERATION")) v.wl = WaylandShm::make(v.window);
    }
    if (v.wl && !v.wl->size(&w, &h)) return false;
    if (!v.wl) s = SDL_GetWindowSurface(v.window);
  } else {
    // Our own ring is tried before SDL is ever asked for its surface,
    // which would be an image of the window's size.
    SDL_GetWindowSizeInPixels(v.window, &w, &h);
    if (!v.image_tried) {
      v.image_tried = true;
      auto image = std::make_unique<X11Image>();
      if (image->create(v.window, w, h)) v.image = std::move(image);
    }
    if (v.image && (v.image->width() != w || v.image->height() != h) && !v.image->create(v.window, w, h))
      v.image.reset();
    if (!v.image) s = SDL_GetWindowSurface(v.window);
  }
  if (!v.image && !v.wl) {
    if (!s) return false;
    w = s->w;
    h = s->h;
  }
  if (s != v.surface || w != v.surface_w || h != v.surface_h) {
    v.surface = s;
    v.surface_w = w;
    v.surface_h = h;
    v.fresh = true;
  }
  return true;
}

bool SdlPresenter::draw_view(View& v, std::uint64_t now_us) {
  if (!prepare(v)) return false;
  if (v.fresh) lay_out(v);
  updates_.clear();
  overlay_ = nullptr;
  const bool whole = v.fresh || v.exposed;
  // Drawn as the picture was, ahead of the parts put below.
  const bool replay = !v.fresh && display().logging() && draws_itself(v);
  if (replay) draw_runs(v);
  if (whole) {
    updates_.push_back(SDL_Rect{0, 0, v.surface_w, v.surface_h});
  } else if (!empty(v.source)) {
    const int sw = width_of(v.source);
    const int sh = height_of(v.source);
    const int dw = width_of(v.shown);
    const int dh = height_of(v.shown);
    for (const Rect& r : changed_) {
      const Rect from = intersect(r, v.source);
      if (empty(from)) continue;
      const Rect to{v.shown.left + first_shown(from.left - v.source.left, sw, dw),
                    v.shown.top + first_shown(from.top - v.source.top, sh, dh),
                    v.shown.left + first_shown(from.right - v.source.left, sw, dw),
                    v.shown.top + first_shown(from.bottom - v.source.top, sh, dh)};
      if (!empty(to)) updates_.push_back(sdl_rect(to));
    }
  }
  // The figures go over whatever was drawn beneath them; where the last
  // box was, the picture again, for narrower figures.
  const bool drawn = replay && display().logged();
  if (fps_ && !empty(v.source) && (whole || fps_->stale() || !updates_.empty() || drawn)) {
    if (!whole && v.fps_box.w > 0 && v.fps_box.h > 0) updates_.push_back(v.fps_box);
    overlay_ = fps_->paint_box(v.shown, &v.fps_box);
    if (!overlay_) v.fps_box = SDL_Rect{};
    if (overlay_ && !whole) updates_.push_back(v.fps_box);
  }
  v.fresh = false;
  v.exposed = false;
  if (updates_.empty()) {
    if (drawn) v.image->flush();
    return true;
  }
  return put(v, now_us);
}

// Renders updates_ and puts them on the window.
bool SdlPresenter::put(View& v, std::uint64_t now_us) {
  if (v.image) {
    // Strips of rows, each one piece as wide as the parts in it, put
    // through a clip of them.
    X11Image& ring = *v.image;
    Rect all = rect_of(updates_[0]);
    for (const SDL_Rect& r : updates_) all = unite(all, rect_of(r));
    const int most = ring.rows_for(width_of(all));
    for (int top = all.top; top < all.bottom; top += most) {
      const Rect strip{all.left, top, all.right, std::min(all.bottom, top + most)};
      parts_.clear();
      Rect piece{};
      for (const SDL_Rect& r : updates_) {
        const Rect part = intersect(rect_of(r), strip);
        if (empty(part)) continue;
        piece = parts_.empty() ? part : unite(piece, part);
        parts_.push_back(sdl_rect(part));
      }
      if (parts_.empty()) continue;
      const std::size_t pitch = std::size_t(width_of(piece));
      std::uint32_t* pixels = ring.take(width_of(piece), height_of(piece));
      if (!pixels) return false;
      for (const SDL_Rect& p : parts_)
        render(v, rect_of(p), pixels + std::size_t(p.y - piece.top) * pitch + std::size_t(p.x - piece.left),
               pitch);
      ring.put(piece.left, piece.top, parts_.data(), int(parts_.size()), now_us);
    }
    ring.flush();
    return true;
  }
  if (v.wl)
    return v.wl->present(
        updates_.data(), int(updates_.size()),
        [&](const SDL_Rect& r, std::uint32_t* out, std::size_t pitch) { render(v, rect_of(r), out, pitch); });
  SDL_Surface* s = v.surface;
  const bool direct = direct_format(s);
  for (const SDL_Rect& r : updates_) {
    if (direct) {
      auto* at = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(s->pixels) +
                                                  std::ptrdiff_t(r.y) * s->pitch) +
                 r.x;
      render(v, rect_of(r), at, std::size_t(s->pitch / 4));
      continue;
    }
    // Any other surface format: row by row through SDL's converter.
    scratch_.resize(std::size_t(r.w));
    const int bpp = s->format->BytesPerPixel;
    for (int y = r.y; y < r.y + r.h; ++y) {
      render(v, Rect{r.x, y, r.x + r.w, y + 1}, scratch_.data(), scratch_.size());
      void* dst = static_cast<std::uint8_t*>(s->pixels) + std::ptrdiff_t(y) * s->pitch + r.x * bpp;
      SDL_ConvertPixels(r.w, 1, SDL_PIXELFORMAT_RGB888, scratch_.data(), r.w * 4, s->format->format, dst,
                        s->pitch);
    }
  }
  return SDL_UpdateWindowSurfaceRects(v.window, updates_.data(), int(updates_.size())) == 0;
}

// The lines and rectangles drawn since the last frame, drawn on the window
// by the X server, pixel for pixel, in the colours they have now; then the
// pixels recoloured since, which may lie on them.
void SdlPresenter::draw_runs(View& v) {
  const Display& screen = display();
  const bool rgb = screen.bits() == 24;
  for (const DrawnRun& run : screen.drawn()) {
    const std::uint32_t pixel = rgb ? run.pixel : table_[run.pixel & 0xFF];
    if (run.count == 0) {
      v.image->fill(pixel, run.x, run.y, run.width, run.height);
      continue;
    }
    points_.clear();
    for_each_pixel(run, [&](std::int64_t x, std::int64_t y) {
      points_.push_back(std::int16_t(x));
      points_.push_back(std::int16_t(y));
    });
    v.image->points(pixel, points_.data(), int(run.count));
  }
  const IndexPoints& recoloured = screen.recoloured_points();
  for (int e = 0; e < recoloured.entries(); ++e) {
    const std::vector<std::int16_t>& xy = recoloured.points(e);
    if (!xy.empty()) v.image->points(table_[recoloured.index(e)], xy.data(), int(xy.size() / 2));
  }
}

// The window's pixels of `r` as 0x00RRGGBB, rows `pitch` pixels apart from
// `out`: the display's pixels where it is shown (every pixel from its
// nearest source pixel, when scaled), black around them, the figures over
// them.
void SdlPresenter::render(const View& v, const Rect& r, std::uint32_t* out, std::size_t pitch) {
  const Display& screen = display();
  const bool rgb = screen.bits() == 24;
  const std::size_t stride = std::size_t(screen.width());
  const std::size_t n = std::size_t(width_of(r));
  const Rect picture = empty(v.source) ? Rect{} : intersect(r, v.shown);
  const Rect box = overlay_ ? intersect(r, rect_of(v.fps_box)) : Rect{};
  for (int y = r.top; y < r.bottom; ++y, out += pitch) {
    if (empty(picture) || y < picture.top || y >= picture.bottom) {
      std::fill_n(out, n, 0u);
    } else {
      std::uint32_t* row = out + (picture.left - r.left);
      const std::size_t m = std::size_t(width_of(picture));
      std::fill(out, row, 0u);
      std::fill(row + m, out + n, 0u);
      if (v.rows.empty()) {
        const std::size_t at = std::size_t(v.source.top + (y - v.shown.top)) * stride +
                               std::size_t(v.source.left + (picture.left - v.shown.left));
        if (rgb)
          std::memcpy(row, screen.rgb_pixels() + at, m * 4);
        else
          convert_indexes(screen.index_pixels() + at, m, table_, row);
      } else {
        const std::size_t line = std::size_t(v.rows[std::size_t(y - v.shown.top)]) * stride;
        const int* columns = v.columns.data() + (picture.left - v.shown.left);
        if (rgb) {
          const std::uint32_t* src = screen.rgb_pixels() + line;
          for (std::size_t i = 0; i < m; ++i) row[i] = src[columns[i]];
        } else {
          const std::uint8_t* src = screen.index_pixels() + line;
          for (std::size_t i = 0; i < m; ++i) row[i] = table_[src[columns[i]]];
        }
      }
    }
    if (!empty(box) && y >= box.top && y < box.bottom) {
      const auto* figures =
          reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(overlay_->pixels) +
                                                 std::ptrdiff_t(y - v.fps_box.y) * overlay_->pitch);
      std::memcpy(out + (box.left - r.left), figures + (box.left - v.fps_box.x),
                  std::size_t(width_of(box)) * 4);
    }
  }
}

// Whether the X server may draw a view's lines itself: our own ring, on a
// window that shows the whole display unscaled.
bool SdlPresenter::draws_itself(const View& v) const {
  const Display& screen = display();
  if (!v.image) return false;
  const Rect whole = screen.bounds();
  return v.surface_w == screen.width() && v.surface_h == screen.height() && same_rect(v.source, whole) &&
         same_rect(v.shown, whole) && v.columns.empty();
}

void SdlPresenter::exposed(Uint32 window_id) {
  for (View& v : views_) {
    if (SDL_GetWindowID(v.window) != window_id || v.fresh || v.surface_w == 0) continue;
    // Our own pixels are rendered and put again at the next refresh; SDL's
    // surface still holds the window's.
    if (v.image || v.wl)
      v.exposed = true;
    else
      SDL_UpdateWindowSurface(v.window);
  }
}

void SdlPresenter::resized(Uint32 window_id) {
  for (View& v : views_)
    if (SDL_GetWindowID(v.window) == window_id) v.fresh = true;
}

const SdlPresenter::View* SdlPresenter::view_of(Uint32 window_id) const {
  for (const View& v : views_)
    if (window_id != 0 && SDL_GetWindowID(v.window) == window_id) return &v;
  return nullptr;
}

Point SdlPresenter::to_display(Uint32 window_id, int x, int y) const {
  const Display& screen = display();
  const Rect whole{0, 0, screen.width(), screen.height()};
  const View* v = view_of(window_id);
  if (!v) return source_point(whole, whole, x, y);
  // SDL's window coordinates may be fewer than the surface's pixels.
  int ww = 0;
  int wh = 0;
  SDL_GetWindowSize(v->window, &ww, &wh);
  if (ww > 0 && wh > 0 && v->surface_w > 0) {
    x = int(std::int64_t(x) * v->surface_w / ww);
    y = int(std::int64_t(y) * v->surface_h / wh);
  }
  // A black window moves the pointer over the whole display, so that
  // moving it there is seen.
  if (empty(v->source) || empty(v->shown))
    return source_point(
        whole, fit_into(screen.width(), screen.height(), Rect{0, 0, v->surface_w, v->surface_h}), x, y);
  return source_point(v->source, v->shown, x, y);
}

Point SdlPresenter::desktop_to_display(int x, int y) const {
  for (std::size_t i = 0; i < monitors_.size(); ++i) {
    const Rect& m = monitors_[i];
    if (x < m.left || x >= m.right || y < m.top || y >= m.bottom) continue;
    const Display& screen = display();
    const LayoutPlan plan =
        plan_layout(monitors_, 0, layout_, screen.width(), screen.height(), Display::max_side);
    Rect source = plan.sources[i];
    if (empty(source)) source = Rect{0, 0, screen.width(), screen.height()};
    const Rect local{0, 0, width_of(m), height_of(m)};
    return source_point(source, fit_into(width_of(source), height_of(source), local), x - m.left, y - m.top);
  }
  const Display& screen = display();
  const Rect whole{0, 0, screen.width(), screen.height()};
  return source_point(whole, whole, x, y);
}

void SdlPresenter::destroy() {
  // A foreign window stays: SDL destroys only the windows it made.
  for (View& v : views_) {
    v.image.reset();  // before its window
    v.wl.reset();
    if (v.window) SDL_DestroyWindow(v.window);
  }
  views_.clear();
  generation_ = 0;
  dialogs_changed_ = area_mode_;  // the dialogs' windows come back at the next present
}

}  // namespace plat
