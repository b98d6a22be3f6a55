// The kaleidoscope effect: its parameters, the drawing of one segment in all
// its copies, and the animation loop with its trail.
#include "effects/reflections.h"

#include <cmath>
#include <iomanip>

#include "app/app.h"
#include "gfx/dc.h"
#include "gfx/palette.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "saver/savewin.h"
#include "saver/trace.h"

Array<float> trail_x1(trail_capacity), trail_y1(trail_capacity), trail_x2(trail_capacity),
    trail_y2(trail_capacity);

namespace {

// The constants are the double values the effect has always used; every
// intermediate result is formed in extended precision and only stored values
// are rounded to single precision.
constexpr long double pi = 3.141592653589793;
constexpr long double two_pi = 6.283185307179586;
constexpr long double sqrt2 = 1.4142135623730951;

// Truncation toward zero to a 16-bit pixel coordinate. The values the effect
// forms stay far inside 32 bits; anything else (never expected) becomes 0
// instead of an undefined conversion.
std::int16_t trunc16(long double v) {
  if (!(v > -2147483648.0L && v < 2147483648.0L)) return 0;
  return std::int16_t(std::int32_t(v));
}

struct Point2 {
  float x;
  float y;
};

// R(theta)(x, y), scaled by k, stored as floats.
Point2 turn(float c, float s, float x, float y, long double k = 1.0L) {
  return {float(k * ((long double)x * c - (long double)y * s)),
          float(k * ((long double)x * s + (long double)y * c))};
}

// The column (or row) j of `tiles` that a normalised coordinate is scaled into.
float into_tile(float v, int j, int tiles) {
  const long double lo = j * 2.0L / tiles + (-1.0L);
  const long double hi = (j + 1) * 2.0L / tiles + (-1.0L);
  return float((hi - lo) * (v + 1.0L) / 2.0L + lo);
}

// Bits of the symmetries mask, each a map of the segment's endpoints.
void apply_symmetry(int bit, float& x, float& y) {
  const float ox = x, oy = y;
  switch (bit) {
    case 0:
      x = ox, y = -oy;
      break;  // mirror in the horizontal axis
    case 1:
      x = -ox, y = oy;
      break;  // mirror in the vertical axis
    case 2:
      x = -ox, y = -oy;
      break;  // half turn
    case 3:
      x = oy, y = ox;
      break;  // mirror in the main diagonal
    case 4:
      x = oy, y = -ox;
      break;  // quarter turn one way
    case 5:
      x = -oy, y = ox;
      break;  // quarter turn the other way
    default:
      x = -oy, y = -ox;
      break;  // mirror in the other diagonal
  }
}

std::uint32_t rgb_value(int r, int g, int b) {
  return true_colour ? plat::rgb(r, g, b) : plat::palette_rgb(r, g, b);
}

}  // namespace

// Every parameter comes from `rand` in exactly this order, after the base
// class's own draws; a trace's seed reproduces the effect only while it stays so.
Reflections::Reflections() {
  const Palette& palette = *screen.palette;
  const std::int16_t n = palette.num_colours;
  const bool later = run_count > 1;
  auto u = [this] { return rand.uniform(); };
  auto coin = [this] { return std::int16_t(rand.uniform() * 2.0); };

  rotes = std::int16_t(rand.pick(64, 3) + 1);
  if (u() < 0.25) {
    reflections = std::int16_t(u() * 65.0);
  } else {
    reflections = 0;
  }
  transition_done = 0;

  // A coin is drawn only when there are enough copies to fill the screen
  // from a smaller box.
  if (rotes >= 4 && coin() == 1 && later) {
    min_x = float(u() * 2.0 - 1);
    min_y = float(u() * 2.0 - 1);
    max_x = float((1.0L - min_x) * u() + min_x);
    max_y = float((1.0L - min_y) * u() + min_y);
  } else {
    min_x = min_y = -1.0f;
    max_x = max_y = 1.0f;
  }

  if (coin() == 1 && later) {
    // Linked motions: the second endpoint runs the first one's path, lag2 behind.
    freq[0] = float(u() * 10.0 + 1);
    freq[1] = float(u() * 10.0 + 1);
    freq[2] = freq[0];
    freq[3] = freq[1];
    phase[0] = float(u() * pi);
    phase[1] = float(u() * pi);
    phase[2] = phase[0];
    phase[3] = phase[1];
    speed[0] = float(u());
    speed[1] = float(u());
    speed[2] = speed[0];
    speed[3] = speed[1];
    spare[0] = float(1 - u());
    spare[1] = float(1 - u());
    spare[2] = spare[0];
    spare[3] = spare[1];
    lag2 = float(1 - u());
    do_poly = std::int16_t(coin() == 1 && rotes > 1);
  } else {
    do_poly = std::int16_t(coin() == 1 && rotes > 1);
    for (int k : {0, 2, 1, 3}) freq[k] = float(u() * 10.0 + 1);
    for (float& p : phase) p = float(u() * pi);
    for (float& s : spare) s = float(1 - u());
    for (float& s : speed) s = float(u());
    lag2 = 0;
  }

  colour_index = 0;
  for (float& a : acc) a = 0;
  frame_ms = 1;
  half_w = float(screen.width / 2.0);
  half_h = float(screen.height / 2.0);

  trail_len = std::int16_t(std::int32_t(u() * 1000.0) + 1);
  trail_pos = 0;
  trail_full = 0;

  vary_color = std::int16_t(u() * 7.0);
  vary_color_range = std::int16_t(u() * 3.0);
  colour_a = Colour(palette.colour_at(std::int16_t(u() * n)));
  colour_b = Colour(palette.colour_at(std::int16_t(u() * n)));
  abs_dx = coin();
  abs_dy = coin();

  tiles_x = std::int16_t(1 << rand.pick(3, 3));
  if (coin() == 1) {
    tiles_y = tiles_x;
  } else {
    tiles_y = std::int16_t(1 << rand.pick(3, 3));
  }

  polar1 = coin();
  polar2 = coin();
  if (rotes % 2 == 0) {
    reflect = coin();
    in_out = coin();
  } else {
    reflect = 0;
    in_out = 0;
  }
  radius_one = coin();
  star = coin();
}

std::ostream& Reflections::print(std::ostream& os) const {
  auto field = [&os](const char* label, const auto& value) { os << label << std::setw(4) << value << " \t"; };
  field("rotes", rotes);
  field("reflections", reflections);
  field("do_poly", unsigned(std::uint16_t(do_poly)));
  field("reflect", unsigned(std::uint16_t(reflect)));
  field("in_out", unsigned(std::uint16_t(in_out)));
  field("lag2", lag2);
  field("min_x", min_x);
  field("min_y", min_y);
  field("max_x", max_x);
  field("max_y", max_y);
  field("vary_color", vary_color);
  field("vary_color_range", vary_color_range);
  return Saver::print(os);
}

std::int16_t Reflections::to_px(float x) const { return trunc16((x + 1.0L) * half_w); }
std::int16_t Reflections::to_py(float y) const { return trunc16((y + 1.0L) * half_h); }

Colour Reflections::background() const {
  return Colour(screen.palette->colour_at(std::int16_t(screen.palette->num_colours - 1)));
}

Colour Reflections::image_colour(const Colour& given, float x1, float y1, float fx1, float fy1, float fx2,
                                 float fy2) const {
  long double t = 0;
  switch (vary_color) {
    case 1: {  // the image's length
      const long double dx = (long double)fx2 - fx1, dy = (long double)fy2 - fy1;
      const double sum = double(dx * dx + dy * dy);
      t = math_checked("sqrt", sum, 0, std::sqrt(sum)) / sqrt2;
      break;
    }
    case 2: {  // the image's bearing from straight up; none for a point
      if (fx1 == fx2 && fy1 == fy2) {
        t = 0;
        break;
      }
      long double a = (long double)fx2 - fx1;
      long double b = -((long double)fy2 - fy1);
      if (abs_dx) a = std::fabs(a);
      if (abs_dy) b = std::fabs(b);
      t = (math_checked("atan2", double(a), double(b), std::atan2(double(a), double(b))) / pi + 1) / 2.0L;
      break;
    }
    case 3: {  // distance from the centre, up to about 1.414 in the corners
      const double sum = double((long double)fx1 * fx1 + (long double)fy1 * fy1);
      t = math_checked("sqrt", sum, 0, std::sqrt(sum));
      break;
    }
    case 4:
      t = (x1 + 1.0L) / 2.0L;
      break;
    case 5:
      t = (y1 + 1.0L) / 2.0L;
      break;
    case 6: {
      const double ax = double(freq[2] * (long double)x1 * pi);
      const double ay = double(freq[3] * (long double)y1 * pi);
      t = ((std::sin(ax) + 1.0L) / 2.0L + (std::sin(ay) + 1.0L) / 2.0L) / 2.0L;
      break;
    }
    default:
      return given;
  }

  const Palette& palette = *screen.palette;
  switch (vary_color_range) {
    case 0: {
      const std::int16_t n = palette.num_colours;
      return Colour(palette.colour_at(std::int16_t(trunc16(n * t) % n)));
    }
    case 1: {  // between the two end colours; channels wrap past 255
      auto blend = [t](int a, int b) { return trunc16(a + (b - a) * t) % 256; };
      return Colour(rgb_value(blend(colour_a.red(), colour_b.red()),
                              blend(colour_a.green(), colour_b.green()),
                              blend(colour_a.blue(), colour_b.blue())));
    }
    case 2: {  // the given colour scaled; only the low 8 bits of a channel count
      return Colour(
          rgb_value(trunc16(given.red() * t), trunc16(given.green() * t), trunc16(given.blue() * t)));
    }
    default:
      return given;
  }
}

void Reflections::draw_image(float fx1, float fy1, float fx2, float fy2, const Colour& colour) {
  const plat::Hdc hdc = dc != nullptr ? dc->hdc : 0;
  if (hdc == 0) return;
  const std::int16_t x1 = to_px(fx1), y1 = to_py(fy1), x2 = to_px(fx2), y2 = to_py(fy2);
  if (x1 == x2 && y1 == y2) {
    plat::set_pixel(hdc, x1, y1, colour.value);
    return;
  }
  // A pen per image, as a value: creating one costs no allocation.
  Pen pen(colour, 1, plat::PS_SOLID);
  dc->select_pen(pen);
  plat::move_to(hdc, x1, y1);
  plat::line_to(hdc, x2, y2);
  dc->restore_pen();
}

void Reflections::draw_segment(float x1, float y1, float x2, float y2, const Colour& colour,
                               std::int16_t vary) {
  const int n = rotes;
  const bool varies = vary != 0 && vary_color != 0;
  for (int i = 0; i < n; ++i) {
    const float theta = float(i * two_pi / n);
    const float s = float(std::sin(double(theta)));
    const float c = float(std::cos(double(theta)));
    const bool mirrored = reflect != 0 && (i & 1) != 0;
    const float my1 = mirrored ? -y1 : y1;
    const float my2 = mirrored ? -y2 : y2;

    Point2 p, q;
    if (do_poly == 0) {
      p = turn(c, s, x1, my1);
      q = turn(c, s, x2, my2);
    } else {
      const float theta_n = float(((i + 1) % n) * two_pi / n);
      const float sn = float(std::sin(double(theta_n)));
      const float cn = float(std::cos(double(theta_n)));
      if (in_out == 0) {
        p = turn(c, s, x1, my1);
        q = turn(cn, sn, x1, my1);
      } else {
        // The radii come from the unmirrored second endpoint.
        const long double ra = radius_one ? 1.0L : std::fabs((long double)x2);
        const long double rb = std::fabs((long double)y2);
        const bool even = (i & 1) == 0;
        if (star) {
          p = turn(c, s, x1, my1, even ? ra : rb);
          q = turn(cn, sn, x1, my1, even ? rb : ra);
        } else if (even) {
          p = turn(c, s, x1, my1, ra);
          q = turn(cn, sn, x2, my2, rb);
        } else {
          p = turn(c, s, x2, my2, rb);
          q = turn(cn, sn, x1, my1, ra);
        }
      }
    }

    for (int j = 0; j < tiles_x; ++j) {
      // Alternate columns, and below alternate rows, are mirror images.
      const bool flip_x = (j & 1) != 0;
      const float fx1 = into_tile(flip_x ? -p.x : p.x, j, tiles_x);
      const float fx2 = into_tile(flip_x ? -q.x : q.x, j, tiles_x);
      for (int k = 0; k < tiles_y; ++k) {
        const bool flip_y = (k & 1) != 0;
        const float fy1 = into_tile(flip_y ? -p.y : p.y, k, tiles_y);
        const float fy2 = into_tile(flip_y ? -q.y : q.y, k, tiles_y);
        if (varies) {
          draw_image(fx1, fy1, fx2, fy2, image_colour(colour, x1, y1, fx1, fy1, fx2, fy2));
        } else {
          draw_image(fx1, fy1, fx2, fy2, colour);
        }
      }
    }
    cycle_colours();
  }
}

void Reflections::draw_symmetric(float x1, float y1, float x2, float y2, const Colour& colour,
                                 std::int16_t vary) {
  draw_segment(x1, y1, x2, y2, colour, vary);
  for (int bit = 0; bit < symmetry_count; ++bit) {
    if ((reflections >> bit & 1) == 0) continue;
    float a1 = x1, b1 = y1, a2 = x2, b2 = y2;
    apply_symmetry(bit, a1, b1);
    apply_symmetry(bit, a2, b2);
    draw_segment(a1, b1, a2, b2, colour, vary);
  }
}

void Reflections::polar_map(float& x, float& y) {
  const long double r = x;
  const double a = double((long double)y * pi);
  const long double ca = math_checked("cos", a, 0, std::cos(a));
  const long double sa = math_checked("sin", a, 0, std::sin(a));
  x = float((r * ca - r * sa) / sqrt2);
  y = float((r * sa + r * ca) / sqrt2);
}

void Reflections::frame(const Colour& bg) {
  const Palette& palette = *screen.palette;
  auto motion = [this](int k, long double lag) {
    const double arg = double(freq[k] * (long double)acc[k] / 100.0L + phase[k] - lag);
    return float(math_checked("sin", arg, 0, std::sin(arg)));
  };
  float x1 = motion(0, 0);
  float y1 = motion(1, 0);
  float x2 = motion(2, lag2);
  float y2 = motion(3, lag2);

  // From -1..1 into the box.
  x1 = float(((long double)max_x - min_x) * (x1 + 1.0L) / 2.0L + min_x);
  x2 = float(((long double)max_x - min_x) * (x2 + 1.0L) / 2.0L + min_x);
  y1 = float(((long double)max_y - min_y) * (y1 + 1.0L) / 2.0L + min_y);
  y2 = float(((long double)max_y - min_y) * (y2 + 1.0L) / 2.0L + min_y);
  if (polar1) polar_map(x1, y1);
  if (polar2) polar_map(x2, y2);

  const Colour colour(palette.colour_at(colour_index));
  draw_symmetric(x1, y1, x2, y2, colour, 1);

  for (int k = 0; k < 4; ++k) {
    acc[k] = float((long double)acc[k] + speed[k]);
    if (acc[k] > 1000000.0f) acc[k] = 0;  // the motion jumps once
  }
  colour_index = std::int16_t((colour_index + 1) % palette.num_colours);

  // The segment of trail_len frames ago, overdrawn copy by copy as it was drawn.
  if (trail_full) {
    draw_symmetric(trail_x1[trail_pos], trail_y1[trail_pos], trail_x2[trail_pos], trail_y2[trail_pos], bg, 0);
  }
  trail_x1[trail_pos] = x1;
  trail_y1[trail_pos] = y1;
  trail_x2[trail_pos] = x2;
  trail_y2[trail_pos] = y2;
  if (trail_pos == trail_len - 1) trail_full = 1;
  trail_pos = std::int16_t((trail_pos + 1) % trail_len);
}

void Reflections::pace(std::int32_t t0) const {
  // The clock moves in ticks of about 55 ms, so with frame_ms 1 this waits for
  // the next tick; the wait blocks in the platform instead of polling.
  for (;;) {
    const int d = std::abs(int(std::int16_t(std::uint32_t(now_ms()) - std::uint32_t(t0))));
    if (d >= frame_ms) return;
    if (msg_waiting()) return;
    if (plat::wait_message_until_tick(queue_window(), plat::clock_ticks() + 1)) return;
  }
}

void Reflections::step() {
  transition();
  const Colour bg = background();
  while (!msg_waiting() && time_up() == 0) {
    const std::int32_t t0 = now_ms();
    frame(bg);
    pace(t0);
  }
}
