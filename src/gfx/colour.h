// A colour value in the platform's layout: plain RGB, a palette index or a
// palette-relative RGB, told apart by the top byte.
#pragma once

#include <cstdint>

#include "lib/printable.h"

class Colour : public Printable {
 public:
  Colour() = default;
  explicit Colour(std::uint32_t v) : value(v) {}

  // A palette index is resolved through the current entries of the palette.
  int red() const;
  int green() const;
  int blue() const;
  std::ostream& print(std::ostream& os) const override;  // rgb(r, g, b)

  std::uint32_t value = 0;
};
