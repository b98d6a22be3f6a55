// The epicycles effect: its draws, the pens on their chain of circles, the
// animation loop with its trail, and its text form.
#include "effects/epicycles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

#include "effects_fixture.h"
#include "gfx/rand.h"

namespace {

using effects_test::EffectsTest;
using effects_test::PixelSet;

constexpr float turn_step = 0.015707964f;
constexpr long double pi = 3.141592653589793;

// Gives the effect a chain of the given radii, with the scale it would draw.
void set_radii(Epicycles& e, std::initializer_list<float> radii) {
  e.radii.resize(std::uint16_t(radii.size()), false, true);
  int i = 0;
  for (float r : radii) e.radii[i++] = r;
  const int n = e.radii.count;
  long double scale = 0;
  for (int j = 1; j < n; ++j)
    scale += j < n - 1 ? std::fabs((long double)e.radii[j - 1] - e.radii[j]) : std::fabs(e.radii[j]);
  e.scale = float(scale);
}

// Makes the effect end after about `frames` frames of the virtual clock, which
// moves one tick (about 55 ms) a frame.
void end_after(Epicycles& e, int frames) { e.start_ms = now_ms() - saver_lifetime_ms + frames * 55 - 30; }

// The inherited draws come first; then the circle count from the application's
// generator and the chain from the effect's own, in that order.
TEST_F(EffectsTest, EpicyclesDrawsItsChainAfterTheInheritedParameters) {
  make_screen(32, 32, 8);
  for (std::uint32_t count : {1u, 2u, 5u}) {
    run_count = count;
    for (std::int32_t seed : {3, 77, 4242, -9, 123456}) {
      app.rand.set_seed(seed);
      Reflections twin;
      const int n = app.rand.pick(18, 4) + 3;
      const std::int32_t after = app.rand.next();

      app.rand.set_seed(seed);
      Epicycles e;
      EXPECT_EQ(app.rand.next(), after) << "one pick of the application's generator";
      EXPECT_EQ(e.rand.seed(), twin.rand.seed());
      EXPECT_EQ(e.rotes, twin.rotes);
      EXPECT_EQ(e.trail_len, twin.trail_len);
      EXPECT_EQ(e.star, twin.star);

      ASSERT_EQ(e.radii.count, n) << seed;
      EXPECT_EQ(e.radii[0], float(1 - twin.rand.uniform()));
      const bool single = twin.rand.uniform() < 0.2 && count > 1;
      EXPECT_EQ(e.single, single ? 1 : 0);
      EXPECT_EQ(e.offsets.count, 2);
      EXPECT_EQ(e.offsets[0], 0.0f);
      EXPECT_EQ(e.offsets[1], float(twin.rand.uniform() * pi));
      float scale = 0;
      for (int i = 1; i < n; ++i) {
        float r;
        do {
          r = float(twin.rand.uniform() * 2.0 - 1);
        } while (r == 0);
        ASSERT_EQ(e.radii[i], r) << seed << " radius " << i;
        scale = float(scale + (i < n - 1 ? std::fabs((long double)e.radii[i - 1] - r) : std::fabs(r)));
      }
      EXPECT_EQ(e.scale, scale);
      EXPECT_GT(e.scale, 0.0f);
      EXPECT_EQ(e.rand.next(), twin.rand.next()) << "nothing else drawn";
      EXPECT_EQ(e.turn, 0.0f);
      EXPECT_EQ(e.do_poly, 0);
      EXPECT_EQ(e.kind(), 2);
    }
  }
}

TEST_F(EffectsTest, FirstEffectNeverHasASinglePen) {
  make_screen(16, 16, 24);
  run_count = 1;
  for (std::int32_t seed = 1; seed <= 200; ++seed) {
    app.rand.set_seed(seed);
    Epicycles e;
    ASSERT_EQ(e.single, 0) << seed;
  }
  int singles = 0;
  run_count = 2;
  for (std::int32_t seed = 1; seed <= 200; ++seed) {
    app.rand.set_seed(seed);
    Epicycles e;
    singles += e.single;
  }
  EXPECT_GT(singles, 15);  // about one in five
  EXPECT_LT(singles, 65);
}

// The scale is the sum of the terms' weights, so the pens never leave the
// screen, whatever the chain, at any turn.
TEST_F(EffectsTest, PensStayWithinTheScreenForManyChainsAndTurns) {
  make_screen(16, 16, 24);
  run_count = 3;
  float reached = 0;
  for (std::int32_t seed = 1; seed <= 300; ++seed) {
    app.rand.set_seed(seed * 7919);
    Epicycles e;
    for (int frame = 0; frame < 1200; ++frame) {
      for (int pen = 0; pen < 2; ++pen) {
        float x = 2, y = 2;
        e.pen_position(pen, x, y);
        ASSERT_TRUE(std::fabs(x) <= 1.0f && std::fabs(y) <= 1.0f)
            << "seed " << seed * 7919 << " frame " << frame << " pen " << pen << ": " << x << ", " << y;
        reached = std::max({reached, std::fabs(x), std::fabs(y)});
      }
      e.turn = float(e.turn + turn_step);
    }
  }
  EXPECT_GT(reached, 0.9f) << "the pens use the screen, not only its middle";
}

// A chain whose radii shrink has every term in line at turn 0: the pen sits
// exactly on the edge, and the bound is reached, not passed.
TEST_F(EffectsTest, PenReachesTheEdgeWhenAllCirclesLineUp) {
  make_screen(16, 16, 24);
  Epicycles e;
  set_radii(e, {1.0f, 0.75f, 0.5f, 0.3f, 0.1f});
  e.turn = 0;
  float x, y;
  e.pen_position(0, x, y);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 0.0f);
}

// With three circles the sum has one term at the driving angle and the last
// one, turning the other way, at -|r0 / r1| times it.
TEST_F(EffectsTest, ThreeCirclePenFollowsTheTwoTerms) {
  make_screen(16, 16, 24);
  Epicycles e;
  set_radii(e, {0.8f, -0.4f, 0.3f});
  e.offsets[1] = 1.25f;
  for (float t : {0.0f, 0.3f, 2.0f, 17.5f}) {
    e.turn = t;
    for (int pen = 0; pen < 2; ++pen) {
      const double o = e.offsets[pen];
      const double phi1 = -std::fabs(0.8 / -0.4) * t;
      const double x = (std::cos(o + t) * 1.2 + std::cos(o + phi1) * 0.3) / 1.5;
      const double y = (std::sin(o + t) * 1.2 - std::sin(o + phi1) * 0.3) / 1.5;
      float px, py;
      e.pen_position(pen, px, py);
      EXPECT_NEAR(px, x, 1e-5) << t << " pen " << pen;
      EXPECT_NEAR(py, y, 1e-5) << t << " pen " << pen;
    }
  }
}

// Tiny radii make a circle turn so fast that its angle overflows: that is a
// maths error, which ends the saver, and the pen still stays on the screen.
TEST_F(EffectsTest, OverflowingAngleEndsTheSaverAsAMathsError) {
  make_screen(16, 16, 24);
  Epicycles e;
  set_radii(e, {1.0f, 1e-20f, 1e-40f, 0.5f});
  e.turn = 1.0f;
  float x = 2, y = 2;
  e.pen_position(0, x, y);
  EXPECT_TRUE(std::fabs(x) <= 1.0f && std::fabs(y) <= 1.0f) << x << ", " << y;
  plat::Msg msg;
  ASSERT_TRUE(plat::peek_message(&msg, 0, 0, 0, plat::PM_REMOVE));
  EXPECT_EQ(msg.message, plat::WM_QUIT);
}

// Each frame records the segment from pen 1 to pen 0 and moves the driving
// angle on; with a single pen every segment starts at the centre.
TEST_F(EffectsTest, StepRecordsTheSegmentFromPenOneToPenZero) {
  make_screen(32, 32, 24);
  run_count = 2;
  for (int single : {0, 1}) {
    Epicycles e;
    e.dc = dc.get();
    e.cycle_dir = 0;
    e.single = std::int16_t(single);
    e.trail_len = 1000;
    end_after(e, 10);
    e.step();

    const int frames = int(std::lround(e.turn / turn_step));
    ASSERT_GE(frames, 5);
    EXPECT_EQ(e.trail_pos, frames);
    EXPECT_EQ(e.colour_index, frames % screen.palette->num_colours);
    EXPECT_EQ(e.done, 1);

    Epicycles probe;
    probe.radii.resize(e.radii.count, false, true);
    for (int i = 0; i < e.radii.count; ++i) probe.radii[i] = e.radii[i];
    probe.offsets[1] = e.offsets[1];
    probe.scale = e.scale;
    for (int f = 0; f < frames; ++f) {
      float x0, y0, x1 = 0, y1 = 0;
      probe.pen_position(0, x0, y0);
      if (!single) probe.pen_position(1, x1, y1);
      EXPECT_EQ(trail_x1[f], x1) << f;
      EXPECT_EQ(trail_y1[f], y1) << f;
      EXPECT_EQ(trail_x2[f], x0) << f;
      EXPECT_EQ(trail_y2[f], y0) << f;
      probe.turn = float(probe.turn + turn_step);
    }
    EXPECT_EQ(probe.turn, e.turn);
  }
}

// With a trail of two frames only the two latest segments remain on screen.
TEST_F(EffectsTest, StepErasesTheSegmentOfTrailLenFramesAgo) {
  make_screen(64, 64, 24);
  Palette& p = *screen.palette;
  for (int i = 0; i < p.num_colours - 1; ++i) p.set_entry(std::int16_t(i), effects_test::white, true);
  p.set_entry(std::int16_t(p.num_colours - 1), Colour(plat::rgb(0, 0, 0)), true);
  clear();

  run_count = 2;
  Epicycles e;
  e.dc = dc.get();
  e.cycle_dir = 0;
  e.rotes = 1;
  e.reflect = 0;
  e.tiles_x = e.tiles_y = 1;
  e.vary_color = 0;
  e.single = 0;
  e.trail_len = 2;
  set_radii(e, {1.0f, 0.2f, -0.7f});
  e.offsets[1] = 2.0f;
  end_after(e, 40);
  e.step();
  ASSERT_EQ(e.trail_full, 1);
  const PixelSet shown = lit();
  ASSERT_FALSE(shown.empty());

  clear();
  for (int slot = 0; slot < 2; ++slot)
    e.draw_segment(trail_x1[slot], trail_y1[slot], trail_x2[slot], trail_y2[slot], effects_test::white, 0);
  const PixelSet latest = lit();
  for (const auto& px : shown)
    EXPECT_TRUE(latest.count(px) != 0) << "left over at " << px.first << ", " << px.second;
}

TEST_F(EffectsTest, StepReturnsAtOnceWhileAMessageWaits) {
  make_screen(16, 16, 24);
  Epicycles e;
  e.dc = dc.get();
  plat::post_message(window.hwnd, plat::WM_USER, 0, 0);
  e.step();
  EXPECT_EQ(e.turn, 0.0f);
  EXPECT_EQ(e.trail_pos, 0);
  plat::Msg msg;
  while (plat::peek_message(&msg, 0, 0, 0, plat::PM_REMOVE)) {
  }
}

// The radii as a float array, a space, the scale, then the inherited text.
TEST_F(EffectsTest, EpicyclesTextFormLeadsWithTheChain) {
  make_screen(16, 16, 24, 2024);
  run_count = 2;
  Epicycles e;
  set_radii(e, {0.5f, -0.25f, 1.0f});
  std::ostringstream inherited;
  e.Reflections::print(inherited);
  std::ostringstream text;
  e.print(text);
  EXPECT_EQ(text.str(), "[0.5, -0.25, 1] 1.75" + inherited.str());
  EXPECT_EQ(inherited.str().rfind("rotes", 0), 0u);
}

TEST_F(EffectsTest, EpicyclesTextFormForADrawnChain) {
  make_screen(16, 16, 24);
  run_count = 2;
  app.rand.set_seed(31337);
  Epicycles e;
  std::ostringstream expected;
  expected << '[';
  for (int i = 0; i < e.radii.count; ++i) expected << (i ? ", " : "") << e.radii[i];
  expected << "] " << e.scale << "rotes" << std::setw(4) << e.rotes << " \t";
  std::ostringstream text;
  e.print(text);
  EXPECT_EQ(text.str().substr(0, expected.str().size()), expected.str());
  EXPECT_NE(text.str().find(" s 2 gdi "), std::string::npos);
  EXPECT_EQ(text.str().find('\n'), std::string::npos);
}

}  // namespace
