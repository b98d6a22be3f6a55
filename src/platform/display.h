// The emulated display: a framebuffer of palette indexes (8 and 4 bits) or of
// RGB pixels (24 bits), with the system palette of the palette display.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace plat {

struct DisplaySpec {
  int width = 640;
  int height = 480;
  int bits = 8;  // 8, 24 or 4
};
// Reads "WIDTHxHEIGHTxBITS" (or "WIDTHxHEIGHT", keeping the bits given).
bool parse_display_spec(const char* text, DisplaySpec* spec);

class Display {
 public:
  static constexpr int palette_size = 256;
  static constexpr int reserved = 20;  // 10 static colours at each end

  void reset(const DisplaySpec& spec);
  int width() const { return spec_.width; }
  int height() const { return spec_.height; }
  int bits() const { return spec_.bits; }
  bool has_palette() const { return spec_.bits == 8; }

  // Row-major, width() pixels a row.
  std::uint8_t* index_pixels() { return index_.data(); }
  const std::uint8_t* index_pixels() const { return index_.data(); }
  std::uint32_t* rgb_pixels() { return rgb_.data(); }  // 0x00RRGGBB
  const std::uint32_t* rgb_pixels() const { return rgb_.data(); }

  // 256 entries on the 8-bit display, the 16 fixed colours on the 4-bit one.
  const PaletteEntry* system_palette() const { return system_.data(); }
  int system_palette_count() const { return int(system_.size()); }
  void set_system_entries(int first, int count, const PaletteEntry* entries);

  // Something visible changed since the last present.
  bool dirty() const { return dirty_; }
  void mark_dirty() { dirty_ = true; }
  void clear_dirty() { dirty_ = false; }

  // The whole screen as 0x00RRGGBB pixels through the current system palette.
  void to_xrgb(std::uint32_t* out, int pitch_pixels) const;
  // An indexed PNG with the system palette on palette displays, RGB otherwise.
  bool write_png(const char* path) const;

 private:
  DisplaySpec spec_;
  std::vector<std::uint8_t> index_;
  std::vector<std::uint32_t> rgb_;
  std::vector<PaletteEntry> system_;
  bool dirty_ = true;
};

Display& display();

}  // namespace plat
