// The palette all drawing takes its colours from, its colour cycling, and the
// screen that owns it.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/colour.h"
#include "lib/array.h"
#include "lib/printable.h"
#include "platform/types.h"

// An inclusive range of palette entries; the default one is empty.
class Range : public Printable {
 public:
  Range() = default;
  Range(std::int16_t l, std::int16_t h) : lo(l), hi(h) {}
  std::ostream& print(std::ostream& os) const override;  // [lo..hi]

  std::int16_t lo = 0;
  std::int16_t hi = -1;
};

inline int sign(std::int16_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Set by the palette when the display has more than 8 bits per pixel; RGB
// values handed to the platform then go without the palette-relative flag.
extern std::int16_t true_colour;

// Added to RGB values built from channels unless `true_colour` is set.
constexpr std::uint32_t palette_relative = 0x02000000;

// The logical palette in the platform's layout. Room for the most entries a
// palette can have, so that a palette index read from any colour value names
// storage that exists.
struct LogPalette {
  static constexpr int max_entries = 256;
  std::uint16_t version = 0x300;
  std::uint16_t count = 0;
  plat::PaletteEntry entry[max_entries] = {};
};

class Palette {
 public:
  Palette();
  ~Palette();
  Palette(const Palette&) = delete;
  Palette& operator=(const Palette&) = delete;

  // Any entry number; it wraps around the palette.
  std::uint32_t colour_at(std::int16_t i) const;
  void animate_all();
  void rotate(std::int16_t direction, const Range& range);
  void set_entry(std::int16_t i, const Colour& colour, bool animate);
  void generate();
  void pick_skews();
  void restore();

  const plat::PaletteEntry& entry(int i) const { return entries->entry[i & 0xFF]; }

  std::unique_ptr<LogPalette> entries;
  Array<std::uint32_t> colours;  // the colours of the last generation
  plat::Hpalette handle = 0;
  std::int16_t num_colours = 0;
  std::int16_t num_reserved = 0;
  std::int16_t bits_pixel = 0;
  std::int16_t use_palette = 0;
  std::int16_t palette_device = 0;
  std::int32_t band_count = 0;
  std::int16_t skew[3] = {1, 1, 1};  // red, green, blue
  std::int32_t gen_seed = 0;
  std::int16_t building = 0;

 private:
  void generate_rgb();
  void generate_bands();
  // Holds the entry-by-entry sweep to about half a second; `hurry` is set
  // once a message waits and the rest of the sweep goes without waiting.
  void pace(bool& hurry) const;
};

class Screen {
 public:
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  void create_palette();
  // The display is set up by the host after the program-wide objects exist,
  // so the size is read again when the palette is created.
  void read_size();

  Palette* palette = nullptr;
  std::int16_t width = 0;
  std::int16_t height = 0;
};

extern Screen screen;
