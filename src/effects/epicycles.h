// The second effect: the segment joins two pens riding on a chain of
// rotating circles.
#pragma once

#include <cstdint>

#include "effects/reflections.h"
#include "lib/array.h"

class Epicycles : public Reflections {
 public:
  Epicycles();
  ~Epicycles() override = default;

  std::ostream& print(std::ostream& os) const override;
  std::int16_t kind() const override { return 2; }
  void step() override;

  // The position of pen 0 or 1 at the current turn.
  void pen_position(int pen, float& x, float& y) const;

  Array<float> radii;
  Array<float> offsets;
  float turn = 0;
  float scale = 0;
  std::int16_t single = 0;
};
