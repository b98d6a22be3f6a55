// Glyphs from the browser: text drawn with canvas 2D fillText on an
// offscreen canvas, white on nothing, and its alpha read back as the
// coverage that the dialog manager maps onto the reserved colours.
#include <emscripten.h>

#include <cmath>
#include <cstdint>

#include "platform/dialog_manager/font.h"

namespace plat {

namespace {

// The canvas and its context, made once and sized for each text.
EM_JS(void, web_text_context, (int pixel_size), {
  if (!Module['orvaleText']) {
    const canvas = document.createElement('canvas');
    Module['orvaleText'] = {canvas : canvas, context : canvas.getContext('2d', {willReadFrequently : true})};
  }
  const text = Module['orvaleText'];
  // The desktop's face first, as the dialogs were laid out for it.
  text.font = pixel_size + 'px "DejaVu Sans Condensed", "DejaVu Sans", "Liberation Sans", Arial, sans-serif';
  text.context.font = text.font;
});

EM_JS(void, web_font_metrics, (int pixel_size, double* ascent, double* descent, double* letters), {
  web_text_context(pixel_size);
  const context = Module['orvaleText'].context;
  const m = context.measureText('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz');
  HEAPF64[ascent >> 3] = m.fontBoundingBoxAscent;
  HEAPF64[descent >> 3] = m.fontBoundingBoxDescent;
  HEAPF64[letters >> 3] = m.width;
});

EM_JS(double, web_text_width, (const char* utf8, int pixel_size), {
  web_text_context(pixel_size);
  return Module['orvaleText'].context.measureText(UTF8ToString(utf8)).width;
});

// Draws the text with its baseline `ascent` below the top and copies the
// alpha of `width` x `height` pixels to `out`.
EM_JS(void, web_text_draw, (const char* utf8, int pixel_size, int ascent, int width, int height, std::uint8_t* out), {
  web_text_context(pixel_size);
  const text = Module['orvaleText'];
  // A new size clears the canvas and forgets the font.
  if (text.canvas.width < width || text.canvas.height < height) {
    text.canvas.width = Math.max(text.canvas.width, width);
    text.canvas.height = Math.max(text.canvas.height, height);
    text.context.font = text.font;
  }
  const context = text.context;
  context.clearRect(0, 0, width, height);
  context.fillStyle = '#fff';
  context.textBaseline = 'alphabetic';
  context.fillText(UTF8ToString(utf8), 0, ascent);
  const pixels = context.getImageData(0, 0, width, height).data;
  for (let i = 0; i < width * height; ++i) HEAPU8[out + i] = pixels[4 * i + 3];
});

class CanvasFont final : public FontSource {
 public:
  bool metrics(int pixel_size, FontMetrics* out) override {
    if (pixel_size <= 0 || !out) return false;
    double ascent = 0, descent = 0, letters = 0;
    web_font_metrics(pixel_size, &ascent, &descent, &letters);
    out->ascent = int(std::lround(ascent));
    out->height = out->ascent + int(std::lround(descent));
    // The average of the 52 letters, as dialog units are measured.
    out->average_width = (int(std::lround(letters)) / 26 + 1) / 2;
    return out->height > 0;
  }

  bool render(const char* utf8, int pixel_size, TextMask* out) override {
    FontMetrics m;
    if (!out || !metrics(pixel_size, &m)) return false;
    *out = TextMask{};
    out->height = m.height;
    if (!utf8 || !*utf8) return true;
    out->width = width(utf8, pixel_size);
    out->coverage.assign(std::size_t(out->width) * std::size_t(out->height), 0);
    if (out->width > 0) web_text_draw(utf8, pixel_size, m.ascent, out->width, out->height, out->coverage.data());
    return true;
  }

  int width(const char* utf8, int pixel_size) override {
    if (!utf8 || !*utf8 || pixel_size <= 0) return 0;
    return int(std::ceil(web_text_width(utf8, pixel_size)));
  }
};

}  // namespace

FontSource& default_font() {
  static CanvasFont instance;
  return instance;
}

}  // namespace plat
