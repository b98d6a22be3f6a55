// The epicycles effect: the segment joins two pens that ride on a chain of
// circles, each turning on the rim of the one before.
#include "effects/epicycles.h"

#include <cmath>
#include <ostream>

#include "app/app.h"
#include "gfx/colour.h"
#include "gfx/palette.h"
#include "saver/savewin.h"
#include "saver/trace.h"

namespace {

constexpr long double pi = 3.141592653589793;
// The driving angle grows by pi/200 a frame, held as this float.
constexpr float turn_step = 0.015707964f;
// Chains of 3 to 20 circles, most often 3 or 4.
constexpr std::uint16_t extra_circles = 18;
constexpr std::int16_t circles_bias = 4;
constexpr std::uint16_t min_circles = 3;
// One later effect in five draws spokes from the centre.
constexpr long double single_chance = 0.2;

// A driving angle that overflowed to infinity has no sine; that is a maths
// error like any other and ends the saver.
long double checked_cos(long double a) {
  const double x = double(a);
  return math_checked("cos", x, 0, std::cos(x));
}

long double checked_sin(long double a) {
  const double x = double(a);
  return math_checked("sin", x, 0, std::sin(x));
}

}  // namespace

// The circle count comes from the application's generator, everything else
// from the effect's own, after the inherited draws and in exactly this order:
// a trace's seeds reproduce the effect only while it stays so.
Epicycles::Epicycles()
    : radii(std::uint16_t(app.rand.pick(extra_circles, circles_bias) + min_circles)), offsets(2) {
  const int n = radii.count;

  radii[0] = float(1 - rand.uniform());
  single = std::int16_t(rand.uniform() < single_chance && run_count > 1);
  offsets[0] = 0;
  offsets[1] = float(rand.uniform() * pi);

  // The sum of the terms' absolute weights, so that a pen never leaves -1..1.
  scale = 0;
  for (int i = 1; i < n; ++i) {
    // A zero radius would stop the chain's ratios; it is drawn again.
    do {
      radii[i] = float(rand.uniform() * 2.0 - 1);
    } while (radii[i] == 0);
    const long double weight =
        i < n - 1 ? std::fabs((long double)radii[i - 1] - radii[i]) : std::fabs((long double)radii[i]);
    scale = float(scale + weight);
  }

  turn = 0;
  do_poly = 0;
}

void Epicycles::pen_position(int pen, float& x, float& y) const {
  const int n = radii.count;
  const long double offset = offsets[pen];
  float phi = turn;
  float px = 0;
  float py = 0;
  for (int j = 0; j <= n - 3; ++j) {
    // Each circle turns against the one it rides on, faster when smaller.
    const float next_phi = float(-std::fabs((long double)radii[j] / radii[j + 1]) * phi);
    const long double weight = (long double)radii[j] - radii[j + 1];
    px = float(px + checked_cos(offset + phi) * weight);
    py = float(py + checked_sin(offset + phi) * weight);
    phi = next_phi;
  }
  // The last circle's term turns the other way.
  px = float(px + checked_cos(offset + phi) * (long double)radii[n - 1]);
  py = float(py - checked_sin(offset + phi) * (long double)radii[n - 1]);
  x = float(px / (long double)scale);
  y = float(py / (long double)scale);
}

void Epicycles::step() {
  transition();
  const Palette& palette = *screen.palette;
  const Colour bg = background();
  float px[2] = {};
  float py[2] = {};
  while (!msg_waiting() && time_up() == 0) {
    const std::int32_t t0 = now_ms();
    for (int pen = 0; pen < 2; ++pen) {
      if (pen == 1 && single) {
        px[pen] = 0;
        py[pen] = 0;
      } else {
        pen_position(pen, px[pen], py[pen]);
      }
    }

    const Colour colour(palette.colour_at(colour_index));
    draw_segment(px[1], py[1], px[0], py[0], colour, 1);
    turn = float(turn + turn_step);  // never reduced
    colour_index = std::int16_t((colour_index + 1) % palette.num_colours);

    if (trail_full) {
      draw_segment(trail_x1[trail_pos], trail_y1[trail_pos], trail_x2[trail_pos], trail_y2[trail_pos], bg, 0);
    }
    trail_x1[trail_pos] = px[1];
    trail_y1[trail_pos] = py[1];
    trail_x2[trail_pos] = px[0];
    trail_y2[trail_pos] = py[0];
    if (trail_pos == trail_len - 1) trail_full = 1;
    trail_pos = std::int16_t((trail_pos + 1) % trail_len);

    pace(t0);
  }
}

std::ostream& Epicycles::print(std::ostream& os) const {
  radii.print(os) << " " << scale;
  return Reflections::print(os);
}
