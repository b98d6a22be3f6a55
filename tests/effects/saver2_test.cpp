// The effect base class: its draws, lifetime, colour cycling and drawing turn.
#include "effects/saver2.h"

#include <gtest/gtest.h>

#include <sstream>

#include "effects_fixture.h"
#include "gfx/rand.h"

namespace {

using effects_test::EffectsTest;

class CountingSaver : public Saver {
 public:
  void step() override { ++steps; }
  int steps = 0;
};

// Gives palette entry i the red value i, so that rotations can be followed.
void number_entries(Palette& p) {
  for (int i = 0; i < p.num_colours; ++i) p.entries->entry[i] = {std::uint8_t(i), 0, 0, plat::PC_RESERVED};
}

TEST_F(EffectsTest, ConstructionDrawsFractionsFirstThenTheCyclingParameters) {
  make_screen(16, 16, 24);  // no palette device: no draw for the direction
  const Palette& p = *screen.palette;
  app.rand.set_seed(99);
  const std::int32_t seed = Rand(99).next();
  Rand ref(seed);

  CountingSaver s;
  EXPECT_EQ(s.rand.seed(), seed);
  for (int i = 0; i < saver_fraction_count; ++i) ASSERT_EQ(s.fractions[i], float(ref.uniform())) << i;
  ref.uniform();  // the direction test, failed without a palette device
  EXPECT_EQ(s.cycle_dir, 0);
  EXPECT_EQ(s.cycle_period, std::int16_t(std::int32_t(ref.uniform() * 10.0) + std::int16_t(p.band_count)));
  EXPECT_EQ(s.cycle_countdown, s.cycle_period);
  const long double u1 = ref.uniform(), u2 = ref.uniform();
  EXPECT_EQ(s.flip_period, std::int32_t((long double)(10 * p.num_colours) * u1 * u2));
  EXPECT_EQ(s.flip_countdown, s.flip_period);
  EXPECT_EQ(s.cycle_range.lo, 0);
  EXPECT_EQ(s.cycle_range.hi, p.num_colours - 1);
  EXPECT_EQ(s.rand.next(), ref.next());  // nothing else was drawn
  EXPECT_EQ(s.done, 0);
  EXPECT_EQ(s.kind(), 0);
}

// On a palette device the direction costs one more draw, but only when the
// first test passes; every later value shifts with it.
TEST_F(EffectsTest, DirectionDrawHappensOnlyWhenCyclingIsPossible) {
  int with = 0, without = 0;
  for (std::int32_t seed = 1; seed <= 40; ++seed) {
    make_screen(16, 16, 8, seed);
    CountingSaver s;
    Rand ref(s.rand.seed());
    for (int i = 0; i < saver_fraction_count; ++i) ref.uniform();
    const bool drawn = ref.uniform() >= 0.5;
    if (drawn) {
      EXPECT_EQ(s.cycle_dir, std::int16_t(ref.uniform() * 3.0));
      ++with;
    } else {
      EXPECT_EQ(s.cycle_dir, 0);
      ++without;
    }
    for (int i = 0; i < 3; ++i) ref.uniform();
    EXPECT_EQ(s.rand.next(), ref.next()) << "seed " << seed;
    TearDown();
    SetUp();
  }
  EXPECT_GT(with, 0);
  EXPECT_GT(without, 0);
}

TEST_F(EffectsTest, TimeUpOnlyAfterMoreThanAMinute) {
  make_screen(16, 16, 24);
  CountingSaver s;
  s.start_ms = now_ms() - 60000;
  EXPECT_EQ(s.time_up(), 0);
  EXPECT_EQ(s.done, 0);
  s.start_ms = now_ms() - 60001;
  EXPECT_EQ(s.time_up(), 1);
  EXPECT_EQ(s.done, 1);
  s.start_ms = now_ms();
  EXPECT_EQ(s.time_up(), 0);
  EXPECT_EQ(s.done, 1);  // never goes back

  // On the clock itself: the tick that reaches 60,000 ms is not yet the end,
  // the next one is.
  CountingSaver t;
  const std::int32_t start = t.start_ms;
  while (now_ms() - start <= 60000) {
    EXPECT_EQ(t.time_up(), 0) << now_ms() - start;
    clock->now += 54945;
  }
  EXPECT_EQ(t.time_up(), 1);
}

struct CycleCase {
  std::int16_t period;
  std::int32_t flip_period;
};

// With period p the palette turns on every (p + 1)-th tick, and the direction
// reverses at every (flip_period + 1)-th turn.
TEST_F(EffectsTest, ColourCyclingPeriodsAndFlips) {
  const CycleCase cases[] = {{0, 0}, {3, 2}, {1, 5}, {2, 0}};
  for (const CycleCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << " flip " << c.flip_period);
    make_screen(16, 16, 8);
    Palette& p = *screen.palette;
    CountingSaver s;
    number_entries(p);
    s.cycle_dir = 1;
    s.cycle_period = s.cycle_countdown = c.period;
    s.flip_period = s.flip_countdown = c.flip_period;
    int offset = 0;  // how far entry 0 has moved along the entries
    int turns = 0;
    std::int16_t dir = 1;
    for (int tick = 1; tick <= 60; ++tick) {
      s.cycle_colours();
      const bool turn_due = tick % (c.period + 1) == 0;
      if (turn_due) {
        ++turns;
        if (turns % (c.flip_period + 1) == 0) dir = dir == 1 ? 2 : 1;
        offset += dir == 1 ? 1 : -1;
      }
      const int n = p.num_colours;
      ASSERT_EQ(p.entries->entry[0].red, ((offset % n) + n) % n) << "tick " << tick;
      ASSERT_EQ(s.cycle_dir, dir) << "tick " << tick;
    }
    EXPECT_GT(turns, 0);
    TearDown();
    SetUp();
  }
}

TEST_F(EffectsTest, NoCyclingWithoutDirectionEvenWhenDue) {
  make_screen(16, 16, 8);
  CountingSaver s;
  number_entries(*screen.palette);
  s.cycle_dir = 0;
  s.cycle_period = s.cycle_countdown = 0;
  s.flip_period = s.flip_countdown = 0;
  for (int i = 0; i < 10; ++i) s.cycle_colours();
  EXPECT_EQ(screen.palette->entries->entry[0].red, 0);
  EXPECT_EQ(s.cycle_dir, 0);
  EXPECT_EQ(s.cycle_countdown, 0);
}

// When the lifetime is over at a flip, the direction stays and the effect ends.
TEST_F(EffectsTest, NoFlipOnceTheMinuteIsOver) {
  make_screen(16, 16, 8);
  CountingSaver s;
  s.cycle_dir = 2;
  s.cycle_period = s.cycle_countdown = 0;
  s.flip_period = s.flip_countdown = 0;
  s.start_ms = now_ms() - 70000;
  s.cycle_colours();
  EXPECT_EQ(s.cycle_dir, 2);
  EXPECT_EQ(s.done, 1);
}

TEST_F(EffectsTest, RunStepNeedsADeviceContext) {
  make_screen(16, 16, 8);
  CountingSaver s;
  MainWin nowhere;  // no window: the paint context has no device
  PaintDC none(nowhere);
  ASSERT_EQ(none.hdc, 0u);
  s.run_step(none);
  EXPECT_EQ(s.steps, 0);
  EXPECT_EQ(s.dc, nullptr);
  s.run_step(*dc);
  EXPECT_EQ(s.steps, 1);
  EXPECT_EQ(s.dc, dc.get());
}

TEST_F(EffectsTest, BaseTextFormEndsWithSeedAndPeriod) {
  make_screen(16, 16, 8);
  CountingSaver s;
  s.cycle_period = 7;
  std::ostringstream os;
  os << s;
  std::istringstream in(os.str());
  std::string s_word, gdi_word, mem_word, seed_word;
  int kind = -1, gdi = -1, period = -1;
  unsigned long mem = 0;
  std::int32_t seed = 0;
  in >> s_word >> kind >> gdi_word >> gdi >> mem_word >> mem >> seed_word >> seed >> period;
  EXPECT_EQ(os.str().rfind(" s 0 gdi ", 0), 0u) << os.str();
  EXPECT_NE(os.str().find(" mem " + std::to_string(mem) + "  seed "), std::string::npos) << os.str();
  EXPECT_EQ(kind, 0);
  EXPECT_GE(gdi, 0);
  EXPECT_LE(gdi, 100);
  EXPECT_EQ(seed, s.rand.seed());
  EXPECT_EQ(period, 7);
  EXPECT_TRUE(in.eof()) << "nothing after the period";
}

}  // namespace
