// Presenting on the page's canvas: conversion into an RGBA copy of the
// display in wasm memory, and putImageData of the parts that changed.
#include "platform/backends/web/web_present.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/display/display.h"
#include "platform/display/rect.h"

namespace plat {

namespace {

// The viewport in CSS pixels and the physical pixels a CSS pixel holds.
EM_JS(void, web_page_size, (double* width, double* height, double* ratio), {
  HEAPF64[width >> 3] = window.innerWidth;
  HEAPF64[height >> 3] = window.innerHeight;
  HEAPF64[ratio >> 3] = window.devicePixelRatio || 1;
});

// Sizes the canvas's own pixels and places it on the page. Setting a size
// clears the canvas, so it is set only when it changes.
EM_JS(void, web_canvas_layout,
      (int width, int height, double left, double top, double css_width, double css_height, int framed,
       const char* title),
      {
        const canvas = Module['canvas'];
        if (canvas.width != width) canvas.width = width;
        if (canvas.height != height) canvas.height = height;
        canvas.style.left = left + 'px';
        canvas.style.top = top + 'px';
        canvas.style.width = css_width + 'px';
        canvas.style.height = css_height + 'px';
        document.body.classList.toggle('framed', framed != 0);
        // A dialog alone comes without its caption, which its window gives
        // it on the desktop: here the page's title and a bar above it.
        const caption = document.getElementById('caption');
        if (caption) {
          caption.textContent = title ? UTF8ToString(title) : "";
          caption.style.left = left + 'px';
          caption.style.width = css_width + 'px';
          caption.style.top = (top - caption.offsetHeight) + 'px';
        }
        if (title) document.title = UTF8ToString(title);
      });

// Puts the part (x, y, w, h) of the RGBA picture `pixels` (width x height)
// on the canvas, moved by (dx, dy). The ImageData is a view of wasm memory,
// made again only when the memory grows or the picture moves.
EM_JS(void, web_canvas_put,
      (const void* pixels, int width, int height, int dx, int dy, int x, int y, int w, int h), {
        let view = Module['orvaleView'];
        if (!view || view.buffer !== HEAPU8.buffer || view.pixels !== pixels || view.image.width !== width ||
            view.image.height !== height) {
          const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
          view = Module['orvaleView'] = {buffer : HEAPU8.buffer, pixels : pixels, image : new ImageData(bytes, width, height)};
        }
        // Desynchronized: the canvas is shown without waiting for the rest of
        // the page's frame, which costs the browser half as much each frame.
        if (!Module['orvaleContext'])
          Module['orvaleContext'] = Module['canvas'].getContext('2d', {alpha : false, desynchronized : true});
        Module['orvaleContext'].putImageData(view.image, dx, dy, x, y, w, h);
      });

// What presenting costs, for whoever measures the page (bench/web_cpu.mjs):
// frames shown, and the milliseconds their conversion and puts took, in all
// and for the frames that changed whole (palette cycling, new layouts).
EM_JS(void, web_count_present, (double ms, int whole), {
  const s = Module['orvalePresents'] || (Module['orvalePresents'] = {frames : 0, ms : 0, whole : 0, whole_ms : 0});
  s.frames += 1;
  s.ms += ms;
  if (whole) {
    s.whole += 1;
    s.whole_ms += ms;
  }
});

constexpr std::uint32_t rgba(std::uint32_t xrgb) {
  return (xrgb >> 16 & 0xFF) | (xrgb & 0xFF00) | (xrgb & 0xFF) << 16 | 0xFF000000u;
}

}  // namespace

void WebPresenter::set_area(const Rect* area, const char* title) {
  area_mode_ = area != nullptr;
  if (area) area_ = *area;
  title_ = title ? title : "";
  layout_due_ = true;
}

void WebPresenter::lay_out() {
  const Display& d = display();
  const Rect screen{0, 0, d.width(), d.height()};
  Rect source = area_mode_ ? intersect(area_, screen) : screen;
  if (empty(source)) source = screen;
  double page_w = 0, page_h = 0, ratio = 1;
  web_page_size(&page_w, &page_h, &ratio);
  const double w = source.right - source.left;
  const double h = source.bottom - source.top;
  // The whole display fills the page; a dialog keeps its own pixels unless
  // the page is too small for it.
  double fit = std::min(page_w * ratio / w, page_h * ratio / h);
  if (area_mode_) fit = std::min(fit, 1.0);
  css_scale_ = fit > 0 ? fit / ratio : 1 / ratio;
  // Centred on whole physical pixels: a canvas between two of them is
  // drawn blurred.
  css_left_ = std::round((page_w - w * css_scale_) / 2 * ratio) / ratio;
  css_top_ = std::round((page_h - h * css_scale_) / 2 * ratio) / ratio;
  shown_ = source;
  web_canvas_layout(int(w), int(h), css_left_, css_top_, w * css_scale_, h * css_scale_, area_mode_,
                    area_mode_ && !title_.empty() ? title_.c_str() : nullptr);
  fresh_ = true;
}

void WebPresenter::lay_out_if_due() {
  if (!layout_due_) return;
  layout_due_ = false;
  lay_out();
}

void WebPresenter::convert(const Rect& r) {
  Display& d = display();
  const std::size_t width = std::size_t(d.width());
  const std::size_t n = std::size_t(r.right - r.left);
  for (int y = r.top; y < r.bottom; ++y) {
    const std::size_t at = std::size_t(y) * width + std::size_t(r.left);
    std::uint32_t* out = rgba_.data() + at;
    if (d.bits() == 24) {
      const std::uint32_t* in = d.rgb_pixels() + at;
      for (std::size_t i = 0; i < n; ++i) out[i] = rgba(in[i]);
    } else {
      convert_indexes(d.index_pixels() + at, n, table_, out);
    }
  }
}

bool WebPresenter::pending() const { return frame_due_ || layout_due_ || display().dirty(); }

void WebPresenter::present_if_due(std::uint64_t now_us) {
  if (!pending() || now_us < next_present_us_) return;
  Display& d = display();
  // A new screen, or the same one at another size.
  if (d.generation() != generation_ || rgba_.size() != std::size_t(d.width()) * std::size_t(d.height())) {
    generation_ = d.generation();
    rgba_.assign(std::size_t(d.width()) * std::size_t(d.height()), rgba(0));
    d.mark_dirty();
    layout_due_ = true;
  }
  lay_out_if_due();
  frame_due_ = false;
  if (!d.dirty() && !fresh_) return;

  const double start_ms = emscripten_get_now();
  const bool whole = fresh_ || d.changes().all();
  d.xrgb_table(table_.pixel);
  for (std::uint32_t& c : table_.pixel) c = rgba(c);
  table_.prepare();
  d.changes().rects(&changed_);
  for (const Rect& r : changed_) convert(r);
  d.clear_dirty();

  const int w = d.width();
  const int h = d.height();
  const int dx = -shown_.left;
  const int dy = -shown_.top;
  auto put = [&](const Rect& r) {
    const Rect p = intersect(r, shown_);
    if (!empty(p)) web_canvas_put(rgba_.data(), w, h, dx, dy, p.left, p.top, p.right - p.left, p.bottom - p.top);
  };
  // A put for each changed rectangle, however many: the browser's cost
  // follows the pixels put more than the puts, and a bounding box of many
  // rectangles holds mostly pixels that did not change (bench/web_cpu.mjs).
  if (fresh_) {
    put(shown_);
  } else {
    for (const Rect& r : changed_) put(r);
  }
  fresh_ = false;
  next_present_us_ = now_us + refresh_us;
  web_count_present(emscripten_get_now() - start_ms, whole);
}

Point WebPresenter::to_display(double client_x, double client_y) const {
  const double x = shown_.left + (client_x - css_left_) / css_scale_;
  const double y = shown_.top + (client_y - css_top_) / css_scale_;
  const Display& d = display();
  return Point{std::int16_t(std::clamp(int(x), 0, d.width() - 1)),
               std::int16_t(std::clamp(int(y), 0, d.height() - 1))};
}

}  // namespace plat
