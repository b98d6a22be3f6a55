// The one font call: glyphs for the dialog manager's text, as coverage masks
// at a pixel size. Backends may bring their own; the default draws with
// SDL2_ttf and DejaVu Sans Condensed (the browser's text on the web).
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

struct FontMetrics {
  int height = 0;         // line height in pixels
  int ascent = 0;         // baseline below the top of a line
  int average_width = 0;  // of the Latin letters, for dialog units
};

// One line of text: `width` x `height` coverage values, 0 (none) to 255
// (full), row by row; the line's top is the top of the mask.
struct TextMask {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

class FontSource {
 public:
  virtual ~FontSource() = default;
  virtual bool metrics(int pixel_size, FontMetrics* out) = 0;
  // Text is UTF-8. False when no font is there; an empty text gives a mask
  // of width 0 and the line's height.
  virtual bool render(const char* utf8, int pixel_size, TextMask* out) = 0;
  virtual int width(const char* utf8, int pixel_size) = 0;
};

// The build's own glyphs: SDL2_ttf with the Debian font (or the one named by
// ORVALE_FONT) on the desktop, the browser's canvas text on the web.
FontSource& default_font();

}  // namespace plat
