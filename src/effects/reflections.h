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

// Bits of the `reflections` mask: the square's symmetries, applied to a
// segment's normalised coordinates.
constexpr int symmetry_count = 7;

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

  // One frame of the animation: move, draw, erase the trail's end, record.
  void frame(const Colour& bg);
  // The segment and its copies by every symmetry that `reflections` selects.
  void draw_symmetric(float x1, float y1, float x2, float y2, const Colour& colour, std::int16_t vary);
  // Holds the frame until at least `frame_ms` has passed since `t0` on the
  // run-time clock, or until a message waits for the saver window.
  void pace(std::int32_t t0) const;
  // The palette entry that backs the trail's erasing: the last one.
  Colour background() const;

  // Pixel coordinates of normalised ones: -1 maps to 0, 1 to the width itself.
  std::int16_t to_px(float x) const;
  std::int16_t to_py(float y) const;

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

  // The colour of one image by `vary_color` and `vary_color_range`: from the
  // segment as given (x1, y1) and from the image's tile points.
  Colour image_colour(const Colour& given, float x1, float y1, float fx1, float fy1, float fx2,
                      float fy2) const;

 private:
  void draw_image(float fx1, float fy1, float fx2, float fy2, const Colour& colour);
};
