// The palette all drawing takes its colours from, and the screen that owns it.
#pragma once

#include <cstdint>

#include "gfx/colour.h"
#include "lib/array.h"
#include "lib/printable.h"
#include "platform/types.h"

// An inclusive range of palette entries.
class Range : public Printable {
 public:
  Range() = default;
  Range(std::int16_t l, std::int16_t h) : lo(l), hi(h) {}
  std::ostream& print(std::ostream& os) const override;  // [lo..hi]

  std::int16_t lo = 0;
  std::int16_t hi = -1;
};

inline int sign(std::int16_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Set when the display has more than 8 bits per pixel.
extern std::int16_t true_colour;

class Palette {
 public:
  Palette();
  ~Palette();
  Palette(const Palette&) = delete;
  Palette& operator=(const Palette&) = delete;

  std::uint32_t colour_at(std::int16_t i) const;
  void animate_all();
  void rotate(std::int16_t direction, const Range& range);
  void set_entry(std::int16_t i, const Colour& colour, bool animate);
  void generate();
  void pick_skews();
  void restore();

  const plat::PaletteEntry& entry(int i) const { return entries[i]; }

  plat::PaletteEntry* entries = nullptr;  // num_colours entries
  Array<std::uint32_t> colours;           // the colours of the last generation
  plat::Hpalette handle = 0;
  std::int16_t num_colours = 0;
  std::int16_t num_reserved = 0;
  std::int16_t bits_pixel = 0;
  std::int16_t use_palette = 0;
  std::int16_t palette_device = 0;
  std::int32_t band_count = 0;
  std::int16_t skew[3] = {1, 1, 1};
  std::int32_t gen_seed = 0;
  std::int16_t building = 0;
};

class Screen {
 public:
  Screen();
  ~Screen();
  void create_palette();

  Palette* palette = nullptr;
  std::int16_t width = 0;
  std::int16_t height = 0;
};

extern Screen screen;
