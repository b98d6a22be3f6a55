// The parameters of the kaleidoscope: what the constructor may draw, how
// many values it takes from the generator, and the text form in the trace.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "effects/reflections.h"
#include "effects_fixture.h"
#include "gfx/rand.h"

namespace {

using effects_test::EffectsTest;

// Exact float comparison is enough here: a box that was not drawn holds the literal values -1 and
// 1, with no arithmetic behind them.
bool whole_screen(const Reflections& r) {
  return r.min_x == -1.0f && r.min_y == -1.0f && r.max_x == 1.0f && r.max_y == 1.0f;
}

// The number of values the constructor can have drawn after the base class,
// given what it produced. A few outcomes have two ways to arise (a zero mask,
// equal tile counts), so the answer is a set.
std::set<int> possible_draws(const Reflections& r, bool later) {
  std::set<int> counts = {3 + 1};  // rotes, the mask test
  // Replaces the set by every sum of an old count and an extra one, so each uncertain outcome
  // multiplies the candidates: {4} with {0, 1} becomes {4, 5}. Equal totals merge.
  auto add = [&counts](std::set<int> extra) {
    std::set<int> out;
    for (int c : counts)
      for (int e : extra) out.insert(c + e);
    counts = out;
  };
  // A mask other than zero proves the second draw was made. Zero is ambiguous: either the test
  // failed, or the draw was made and its product with 65 was cut to 0.
  add(r.reflections != 0 ? std::set<int>{1} : std::set<int>{0, 1});
  // From four copies up the coin for the box is drawn even for a first effect; the four corner
  // values follow only if the box is really used.
  if (r.rotes >= 4) add({whole_screen(r) ? 1 : 5});
  const bool linked = r.lag2 != 0;
  EXPECT_TRUE(!linked || later);
  // Linked: the coin, two each of freq, phase, speed and spare, then lag2 and the do_poly coin, 1
  // + 8 + 1 + 1 = 11. Otherwise: the coin, the do_poly coin and four of each array, 2 + 16 = 18.
  add({linked ? 11 : 18});
  add({1 + 2 + 2 + 2});  // trail, colour modes, end colours, abs flags
  // The pick for tiles_x counts as three values and the coin as one. A second pick of three
  // follows when the coin does not copy tiles_x, and it may still land on the same number.
  add(r.tiles_x == r.tiles_y ? std::set<int>{3 + 1, 3 + 1 + 3} : std::set<int>{3 + 1 + 3});
  add({2 + (r.rotes % 2 == 0 ? 2 : 0) + 2});
  return counts;
}

TEST_F(EffectsTest, ParametersStayInTheirRangesAndDrawTheRightCount) {
  int linked = 0, boxed = 0, masked = 0;
  for (int later = 0; later <= 1; ++later) {
    for (std::int32_t seed = 1; seed <= 150; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (later ? ", later effect" : ", first effect"));
      make_screen(40, 30, 24, seed);
      // Must come after SetUp, which puts the count back to 1 on each round.
      run_count = later ? 3 : 1;
      Reflections r;
      EXPECT_EQ(r.kind(), 1);
      EXPECT_GE(r.rotes, 1);
      EXPECT_LE(r.rotes, 64);
      EXPECT_GE(r.reflections, 0);
      EXPECT_LE(r.reflections, 64);
      EXPECT_GE(r.trail_len, 1);
      EXPECT_LE(r.trail_len, trail_capacity);
      EXPECT_TRUE(r.tiles_x == 1 || r.tiles_x == 2 || r.tiles_x == 4);
      EXPECT_TRUE(r.tiles_y == 1 || r.tiles_y == 2 || r.tiles_y == 4);
      EXPECT_GE(r.vary_color, 0);
      EXPECT_LE(r.vary_color, 6);
      EXPECT_GE(r.vary_color_range, 0);
      EXPECT_LE(r.vary_color_range, 2);
      EXPECT_EQ(r.frame_ms, 1);
      EXPECT_EQ(r.half_w, 20.0f);
      EXPECT_EQ(r.half_h, 15.0f);
      EXPECT_EQ(r.trail_pos, 0);
      EXPECT_EQ(r.trail_full, 0);
      if (r.rotes < 4 || !later) {
        EXPECT_TRUE(whole_screen(r));
      }
      // The do_poly coin is drawn for a single copy too, but its result is dropped.
      if (r.rotes == 1) {
        EXPECT_EQ(r.do_poly, 0);
      }
      if (r.rotes % 2 == 1) {
        EXPECT_EQ(r.reflect, 0);
        EXPECT_EQ(r.in_out, 0);
      }
      for (int k = 0; k < 4; ++k) {
        EXPECT_GE(r.freq[k], 1.0f);
        EXPECT_LT(r.freq[k], 11.0f);
        EXPECT_GE(r.speed[k], 0.0f);
        EXPECT_LT(r.speed[k], 1.0f);
        EXPECT_EQ(r.acc[k], 0.0f);
      }
      if (r.lag2 != 0) {
        ++linked;
        EXPECT_EQ(r.freq[2], r.freq[0]);
        EXPECT_EQ(r.freq[3], r.freq[1]);
        EXPECT_EQ(r.phase[2], r.phase[0]);
        EXPECT_EQ(r.speed[3], r.speed[1]);
      }
      // A drawn maximum lies between its minimum and 1, so the corners keep their order.
      if (!whole_screen(r)) {
        ++boxed;
        EXPECT_LE(r.min_x, r.max_x);
        EXPECT_LE(r.min_y, r.max_y);
      }
      if (r.reflections != 0) ++masked;

      // The generator must stand exactly after one of the possible counts.
      Rand ref(r.rand.seed());
      // The four are the direction test, the cycle period and the two factors of the flip period.
      // A palette device could add a direction draw; at 24 bits there is none.
      for (int i = 0; i < saver_fraction_count + 4; ++i) ref.next();  // the base's own draws
      const std::int32_t actual = r.rand.next();
      bool matched = false;
      int drawn = 0;
      const std::set<int> counts = possible_draws(r, later);
      // The set runs in ascending order, so ref only has to move forward. With counts 40 and 43 it
      // skips 40 values, compares the 41st, skips two more and compares the 44th; the comparison
      // itself uses up a value, hence the extra increment.
      for (int c : counts) {
        while (drawn < c) ref.next(), ++drawn;
        if (ref.next() == actual) matched = true;
        ++drawn;
      }
      EXPECT_TRUE(matched);
      TearDown();
      SetUp();
    }
  }
  // Without these the checks inside the rarer branches could pass by not running at all.
  EXPECT_GT(linked, 0);
  EXPECT_GT(boxed, 0);
  EXPECT_GT(masked, 0);
}

// The first draws after the base class decide the copies and the mask.
TEST_F(EffectsTest, CopiesAndMaskAreTheFirstParameters) {
  make_screen(40, 30, 24, 5);
  Reflections r;
  Rand ref(r.rand.seed());
  for (int i = 0; i < saver_fraction_count + 4; ++i) ref.next();
  EXPECT_EQ(r.rotes, ref.pick(64, 3) + 1);
  const long double u = ref.uniform();
  EXPECT_EQ(r.reflections, u < 0.25 ? std::int16_t(ref.uniform() * 65.0) : 0);
}

// Every parameter, replayed from the effect's seed in the order a run's trace
// depends on: a swapped pair of draws anywhere shifts the values that follow.
void expect_replayed(Reflections& r, bool later) {
  constexpr long double pi = 3.141592653589793;
  const std::int16_t n = screen.palette->num_colours;
  Rand g(r.rand.seed());
  for (int i = 0; i < saver_fraction_count + 4; ++i) g.next();  // the base's own draws
  auto u = [&g] { return g.uniform(); };
  auto coin = [&g] { return int(g.uniform() * 2.0); };

  const std::int16_t rotes = std::int16_t(g.pick(64, 3) + 1);
  EXPECT_EQ(r.rotes, rotes);
  const std::int16_t mask = u() < 0.25 ? std::int16_t(u() * 65.0) : std::int16_t(0);
  EXPECT_EQ(r.reflections, mask);

  float box[4] = {-1, -1, 1, 1};
  // The order of the operands matters: the coin is drawn before `later` is looked at, so a first
  // effect uses up the value too, while fewer than four copies draw none.
  if (rotes >= 4 && coin() == 1 && later) {
    box[0] = float(u() * 2.0 - 1);
    box[1] = float(u() * 2.0 - 1);
    // The maximum is placed in what is left between the minimum and 1: a minimum of 0.5 and a draw
    // of 0.5 give 0.75.
    box[2] = float((1.0L - box[0]) * u() + box[0]);
    box[3] = float((1.0L - box[1]) * u() + box[1]);
  }
  EXPECT_EQ(r.min_x, box[0]);
  EXPECT_EQ(r.min_y, box[1]);
  EXPECT_EQ(r.max_x, box[2]);
  EXPECT_EQ(r.max_y, box[3]);

  float freq[4], phase[4], spare[4], speed[4], lag2 = 0;
  int poly;
  if (coin() == 1 && later) {
    freq[0] = float(u() * 10.0 + 1), freq[1] = float(u() * 10.0 + 1);
    phase[0] = float(u() * pi), phase[1] = float(u() * pi);
    speed[0] = float(u()), speed[1] = float(u());
    spare[0] = float(1 - u()), spare[1] = float(1 - u());
    // The second pair repeats the first and costs no draws.
    for (float* v : {freq, phase, speed, spare}) v[2] = v[0], v[3] = v[1];
    lag2 = float(1 - u());
    poly = coin() == 1 && rotes > 1;
  } else {
    // Here the do_poly coin comes before the arrays, while in the linked case it comes last.
    poly = coin() == 1 && rotes > 1;
    // Only the frequencies are drawn in this crossed order; the other arrays go by index.
    for (int k : {0, 2, 1, 3}) freq[k] = float(u() * 10.0 + 1);
    for (float& v : phase) v = float(u() * pi);
    for (float& v : spare) v = float(1 - u());
    for (float& v : speed) v = float(u());
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(r.freq[k], freq[k]) << k;
    EXPECT_EQ(r.phase[k], phase[k]) << k;
    EXPECT_EQ(r.spare[k], spare[k]) << k;
    EXPECT_EQ(r.speed[k], speed[k]) << k;
  }
  EXPECT_EQ(r.lag2, lag2);
  EXPECT_EQ(r.do_poly, poly);

  EXPECT_EQ(r.trail_len, std::int32_t(u() * 1000.0) + 1);
  EXPECT_EQ(r.vary_color, std::int16_t(u() * 7.0));
  EXPECT_EQ(r.vary_color_range, std::int16_t(u() * 3.0));
  EXPECT_EQ(r.colour_a.value, screen.palette->colour_at(std::int16_t(u() * n)));
  EXPECT_EQ(r.colour_b.value, screen.palette->colour_at(std::int16_t(u() * n)));
  EXPECT_EQ(r.abs_dx, coin());
  EXPECT_EQ(r.abs_dy, coin());
  const int tiles_x = 1 << g.pick(3, 3);
  EXPECT_EQ(r.tiles_x, tiles_x);
  // The coin is taken first, and the second pick is made only if it is 0.
  EXPECT_EQ(r.tiles_y, coin() == 1 ? tiles_x : 1 << g.pick(3, 3));
  EXPECT_EQ(r.polar1, coin());
  EXPECT_EQ(r.polar2, coin());
  const bool even = rotes % 2 == 0;
  EXPECT_EQ(r.reflect, even ? coin() : 0);
  EXPECT_EQ(r.in_out, even ? coin() : 0);
  EXPECT_EQ(r.radius_one, coin());
  EXPECT_EQ(r.star, coin());
  EXPECT_EQ(r.rand.next(), g.next()) << "nothing more drawn";
}

TEST_F(EffectsTest, ParametersReplayFromTheSeedInTheirFixedOrder) {
  int linked = 0, boxed = 0;
  for (int later = 0; later <= 1; ++later) {
    for (std::int32_t seed = 1; seed <= 120; ++seed) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << (later ? ", later effect" : ", first effect"));
      make_screen(40, 30, 24, seed);
      run_count = later ? 2 : 1;
      Reflections r;
      expect_replayed(r, later != 0);
      linked += r.lag2 != 0;
      boxed += !whole_screen(r);
      TearDown();
      SetUp();
    }
  }
  EXPECT_GT(linked, 0);
  EXPECT_GT(boxed, 0);
}

// Four is a minimum width: 0.5 gets one space of padding, while -0.572314 is longer and follows
// its name directly.
TEST_F(EffectsTest, TextFormHasTwelveFieldsOfWidthFourThenTheBase) {
  make_screen(40, 30, 24);
  Reflections r;
  r.rotes = 6;
  r.reflections = 0;
  r.do_poly = 1;
  r.reflect = 0;
  r.in_out = 1;
  r.lag2 = 0;
  r.min_x = -1;
  r.min_y = -0.572314f;
  r.max_x = 1;
  r.max_y = 0.5f;
  r.vary_color = 3;
  r.vary_color_range = 2;
  std::ostringstream os, base;
  os << r;
  // The qualified call prints the base part alone, yet the kind in it is still 1, that of the
  // derived effect.
  r.Saver::print(base);
  EXPECT_EQ(os.str(),
            "rotes   6 \treflections   0 \tdo_poly   1 \treflect   0 \tin_out   1 \tlag2   0 \t"
            "min_x  -1 \tmin_y-0.572314 \tmax_x   1 \tmax_y 0.5 \tvary_color   3 \tvary_color_range   2 \t" +
                base.str());
  EXPECT_EQ(base.str().rfind(" s 1 gdi ", 0), 0u);
}

}  // namespace
