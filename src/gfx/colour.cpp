// Colour values and the channels they stand for.
#include "gfx/colour.h"

#include <ostream>

#include "gfx/palette.h"

namespace {

// A palette index names an entry of the screen's palette; the entry is read
// as it is now, after any rotation or fade.
const plat::PaletteEntry* indexed_entry(std::uint32_t value) {
  if ((value >> 24) != 0x01 || screen.palette == nullptr) return nullptr;
  return &screen.palette->entry(int(value & 0xFF));
}

}  // namespace

int Colour::red() const {
  if (const plat::PaletteEntry* e = indexed_entry(value)) return e->red;
  return int(value & 0xFF);
}

int Colour::green() const {
  if (const plat::PaletteEntry* e = indexed_entry(value)) return e->green;
  return int((value >> 8) & 0xFF);
}

int Colour::blue() const {
  if (const plat::PaletteEntry* e = indexed_entry(value)) return e->blue;
  return int((value >> 16) & 0xFF);
}

std::ostream& Colour::print(std::ostream& os) const {
  return os << "rgb(" << red() << ", " << green() << ", " << blue() << ')';
}
