// The kaleidoscope: a segment whose ends glide on sine paths, drawn in
// rotated, mirrored, tiled and symmetric copies, with a trail erased behind it.
#pragma once

#include <cstdint>

#include "effects/saver2.h"
#include "gfx/colour.h"
#include "lib/array.h"

// The trail of segments, shared by all effects and kept from one to the next.
constexpr int trail_capacity = 1000;
extern Array<float> trail_x1, trail_y1, trail_x2, trail_y2;

class Reflections : public Saver {
 public:
  Reflections();
  ~Reflections() override = default;

  std::ostream& print(std::ostream& os) const override;
  std::int16_t kind() const override { return 1; }
  void step() override;

  void draw_segment(float x1, float y1, float x2, float y2, const Colour& colour, std::int16_t vary);
  void transition();
  static void polar_map(float& x, float& y);

  float freq[4] = {};
  float phase[4] = {};
  float spare[4] = {};
  float acc[4] = {};
  float speed[4] = {};
  float lag2 = 0;
  std::int16_t colour_index = 0;
  float half_w = 0;
  float half_h = 0;
  std::int16_t trail_pos = 0;
  std::int16_t trail_len = 1;
  std::int16_t trail_full = 0;
  std::int16_t transition_done = 0;
  std::int16_t rotes = 1;
  float min_x = -1, min_y = -1, max_x = 1, max_y = 1;
  std::int16_t vary_color = 0;
  std::int16_t vary_color_range = 0;
  Colour colour_a;
  Colour colour_b;
  std::int16_t abs_dx = 0, abs_dy = 0;
  std::int16_t tiles_x = 1, tiles_y = 1;
  std::int16_t polar1 = 0, polar2 = 0;
  std::int16_t do_poly = 0;
  std::int16_t reflect = 0;
  std::int16_t in_out = 0;
  std::int16_t radius_one = 0;
  std::int16_t star = 0;
  std::int16_t reflections = 0;
  std::int32_t frame_ms = 1;
};
