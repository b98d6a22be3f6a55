// The emulated display: a framebuffer of palette indexes (8 and 4 bits) or of
// RGB pixels (24 bits), with the system palette of the palette display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/dirty.h"
#include "platform/types.h"

namespace plat {

struct DisplaySpec {
  int width = 640;
  int height = 480;
  int bits = 8;  // 8, 24 or 4
};
// Reads "WIDTHxHEIGHTxBITS" (or "WIDTHxHEIGHT", keeping the bits given).
// Sizes run from 1 to max_side; false, with `spec` untouched, for anything else.
bool parse_display_spec(const char* text, DisplaySpec* spec);

// Pixels drawn in one go, as a presenter may draw them again: a line's run
// (count pixels from x, y: a major step each, a minor step where the error
// term, err + inc each pixel, reaches 0, when it drops by dec) or a
// rectangle (count 0; width x height from x, y), all of one pixel value.
struct DrawnRun {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int8_t major_x = 0, major_y = 0, minor_x = 0, minor_y = 0;
  std::uint32_t pixel = 0;  // a palette index, or 0x00RRGGBB on the 24-bit display
  std::int64_t count = 0;
  std::int64_t err = 0, inc = 0, dec = 0;
};
// Calls `point(x, y)` for every pixel of a line's run, in order.
template <typename F>
void for_each_pixel(const DrawnRun& run, F&& point) {
  std::int64_t x = run.x, y = run.y, err = run.err;
  for (std::int64_t n = run.count; n > 0; --n) {
    point(x, y);
    x += run.major_x;
    y += run.major_y;
    err += run.inc;
    if (err >= 0) {
      x += run.minor_x;
      y += run.minor_y;
      err -= run.dec;
    }
  }
}

// The allocator of the framebuffers. A line touches a row of the picture a
// pixel, and at 4K a row is a page: the pages of a large picture are asked
// to be huge ones, so that drawing does not miss the address cache at every
// pixel. Small pictures as any vector's.
void* allocate_pixels(std::size_t bytes);
void free_pixels(void* p, std::size_t bytes);
template <typename T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_pixels(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { free_pixels(p, n * sizeof(T)); }
  bool operator==(const PixelAllocator&) const { return true; }
  bool operator!=(const PixelAllocator&) const { return false; }
};

class Display {
 public:
  static constexpr int palette_size = 256;
  static constexpr int reserved = 20;  // 10 static colours at each end
  static constexpr int max_side = 16384;

  // The 20 static colours: the first 10 sit at system entries 0..9, the
  // other 10 at 246..255.
  static const PaletteEntry* static_colours();
  // The 16 fixed colours of the 4-bit display.
  static const PaletteEntry* fixed_colours();

  Display();
  // A black screen and a fresh system palette. Sizes outside 1..max_side and
  // unknown depths are brought back to something drawable.
  void reset(const DisplaySpec& spec);
  // A black screen of another size, of the same depth and with the same
  // system palette, so that what is realised in it stays realised (the
  // generation stays too).
  void resize(int width, int height);
  int width() const { return spec_.width; }
  int height() const { return spec_.height; }
  int bits() const { return spec_.bits; }
  bool has_palette() const { return spec_.bits == 8; }
  // The whole screen, for clipping to it.
  Rect bounds() const { return Rect{0, 0, spec_.width, spec_.height}; }
  // Counts resets, so that state kept about an older screen can tell.
  std::uint32_t generation() const { return generation_; }
  // Changes whenever a system palette colour does (resets included), so that
  // colours matched against the palette can be kept until then.
  std::uint32_t palette_serial() const { return palette_serial_; }

  // Row-major, width() pixels a row.
  std::uint8_t* index_pixels() { return index_.data(); }
  const std::uint8_t* index_pixels() const { return index_.data(); }
  std::uint32_t* rgb_pixels() { return rgb_.data(); }  // 0x00RRGGBB
  const std::uint32_t* rgb_pixels() const { return rgb_.data(); }

  // 256 entries on the 8-bit display, the 16 fixed colours on the 4-bit one.
  // The 24-bit display keeps the 8-bit display's starting palette, so that
  // copying system entries gives the same colours there.
  const PaletteEntry* system_palette() const { return system_.data(); }
  int system_palette_count() const { return int(system_.size()); }
  // Entries outside the palette are ignored; a colour that changed makes
  // the pixels of that entry on a palette display dirty.
  void set_system_entries(int first, int count, const PaletteEntry* entries);

  // Something visible changed since the last present; `changes` tells
  // where, and while logging, `drawn` what was drawn. A palette change
  // counts as a change of every pixel of the entries that changed colour,
  // found once `changes` is asked (cycling changes the same entries many
  // times a frame); nowhere when no pixel shows them.
  bool dirty() const { return changes_.any() || recoloured_any_ || logged(); }
  const DirtyTiles& changes();
  void mark_dirty() { changes_.mark_all(); }
  void mark_dirty(const Rect& r) { changes_.mark_rect(r); }
  // A line's pixels or a filled rectangle, drawn into the picture: logged
  // while logging (while there is room), else marked changed.
  void line_drawn(const DrawnRun& run, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                  const Rect& clip);
  void rect_drawn(const Rect& r, std::uint32_t pixel);
  void clear_dirty();

  // Logging, for a presenter that draws lines and rectangles on its window
  // itself, exactly as the picture has them (an X window the display
  // covers whole, unscaled): what is drawn goes to `drawn`, in order, and
  // only the rest to `changes`; when the log is full, its runs are marked
  // changed instead. Turned off, everything counts as changed once, since
  // the window's own image lacks what the log held. A reset or a resize
  // turns it off.
  void set_logging(bool on);
  bool logging() const { return logging_; }
  const std::vector<DrawnRun>& drawn() const { return drawn_; }
  static constexpr std::size_t log_capacity = 65536;
  // While logging, a palette change of a few entries that show in few
  // pixels, each one far from the next, is logged as well, found once
  // `changes` is asked: those pixels, to be drawn again in their new
  // colours, in place of the tiles around them.
  const IndexPoints& recoloured_points() const { return points_; }
  // Something drawn is logged: a run, or recoloured pixels.
  bool logged() const { return !drawn_.empty() || points_.count() > 0; }

  // The colour of a pixel as 0x00RRGGBB; the caller keeps to the screen.
  std::uint32_t xrgb_at(int x, int y) const;
  // The whole screen as 0x00RRGGBB pixels through the current system palette.
  void to_xrgb(std::uint32_t* out, int pitch_pixels) const;
  // Only `area` (inside the screen), its top left pixel going to `out`.
  void to_xrgb(const Rect& area, std::uint32_t* out, int pitch_pixels) const;
  // The colour of every palette index through the system palette; indexes
  // the palette lacks are black.
  void xrgb_table(std::uint32_t* table) const;

 private:
  DisplaySpec spec_;
  std::vector<std::uint8_t, PixelAllocator<std::uint8_t>> index_;
  std::vector<std::uint32_t, PixelAllocator<std::uint32_t>> rgb_;
  std::vector<PaletteEntry> system_;
  std::uint32_t generation_ = 0;
  std::uint32_t palette_serial_ = 0;
  void recolour();
  bool log(const DrawnRun& run);
  void mark_run(const DrawnRun& run);

  DirtyTiles changes_;
  DirtyTiles recoloured_tiles_;  // of the screen's size, kept to spare an allocation a frame
  IndexPoints points_;
  bool logging_ = false;
  bool log_full_ = false;  // until the next present
  std::vector<DrawnRun> drawn_;
  // The system palette as 0x00RRGGBB, every index covered.
  std::uint32_t colours_[palette_size] = {};
  // The system entries whose colour changed since the last present.
  std::uint8_t recoloured_[palette_size] = {};
  bool recoloured_any_ = false;
};

Display& display();

// The pixel of every palette index, and the same a byte at a time for the
// processors that look up 64 indexes at once: `prepare` once it is filled.
struct PixelTable {
  std::uint32_t pixel[Display::palette_size] = {};
  alignas(64) std::uint8_t bytes[4][Display::palette_size] = {};
  std::uint32_t operator[](std::size_t index) const { return pixel[index]; }
  void prepare();
};

// `count` palette indexes to pixels through `table`.
void convert_indexes(const std::uint8_t* src, std::size_t count, const PixelTable& table, std::uint32_t* out);

inline std::uint32_t xrgb(const PaletteEntry& e) {
  return std::uint32_t(e.red) << 16 | std::uint32_t(e.green) << 8 | e.blue;
}

}  // namespace plat
