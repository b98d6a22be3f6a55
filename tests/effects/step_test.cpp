// The animation step: symmetric copies, the trail, the clocks, the pacing to
// the run-time clock, and a frame loop that allocates nothing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>

#include "effects/reflections.h"
#include "effects_fixture.h"
#include "platform/kernel.h"

namespace {

// The replaced operator new below adds to this count while counting_allocations is true. The one
// test that reads it zeroes it just before raising the flag, so earlier allocations do not show.
long allocations = 0;
bool counting_allocations = false;

}  // namespace

// Counts the allocations a stretch of code makes; the rest of the program
// allocates as usual.
void* operator new(std::size_t size) {
  if (counting_allocations) ++allocations;
  // malloc(0) may return null, so a request for zero bytes asks for one; a null result then means
  // that memory ran out.
  void* p = std::malloc(size != 0 ? size : 1);
  // This form of operator new may not return null, and aborting ends the program here instead of
  // throwing.
  if (p == nullptr) std::abort();
  return p;
}
// Memory from the replaced operator new comes from malloc, so both the plain and the sized delete
// have to hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using effects_test::EffectsTest;
using effects_test::PixelSet;
using effects_test::white;

// Entries 0 .. N-2 light grey, the last (the trail's erasing colour) black.
void grey_palette_black_background() {
  Palette& p = *screen.palette;
  // The loop stops one short of the end, so with 256 colours entries 0 to 254 turn grey and 255 is
  // left for the black below.
  for (int i = 0; i < p.num_colours - 1; ++i)
    p.set_entry(std::int16_t(i), Colour(plat::rgb(200, 200, 200)), true);
  p.set_entry(std::int16_t(p.num_colours - 1), Colour(plat::rgb(0, 0, 0)), true);
}

// Gives consecutive frames different segments. A clock enters the sine as freq * acc / 100, so
// each frame turns the angle by 10 * 0.9 / 100 = 0.09 radians, and the phases of 0 to 3 keep the
// four coordinates apart.
void moving(Reflections& r) {
  for (int k = 0; k < 4; ++k) {
    r.freq[k] = 10;
    r.phase[k] = float(k);
    r.speed[k] = 0.9f;
  }
  r.lag2 = 0;
}

// Pairs a bit of the reflections mask with the mapping it stands for; map rewrites one end point
// in place and is applied to both ends of the segment.
struct Symmetry {
  int bit;
  std::function<void(float&, float&)> map;
};

TEST_F(EffectsTest, EachMaskBitAddsOneSymmetricImageSet) {
  make_screen(32, 32, 24);
  auto r = plain_effect();
  r->rotes = 3;
  const Symmetry table[] = {
      {0, [](float&, float& y) { y = -y; }},
      {1, [](float& x, float&) { x = -x; }},
      {2, [](float& x, float& y) { x = -x, y = -y; }},
      {3, [](float& x, float& y) { std::swap(x, y); }},
      {4,
       [](float& x, float& y) {
         // x is overwritten before y is computed, so its old value is kept in t: (0.15, 0.55)
         // becomes (0.55, -0.15).
         const float t = x;
         x = y, y = -t;
       }},
      {5,
       [](float& x, float& y) {
         // The opposite quarter turn: (0.15, 0.55) becomes (-0.55, 0.15).
         const float t = x;
         x = -y, y = t;
       }},
      {6,
       [](float& x, float& y) {
         // Swaps and negates both coordinates: (0.15, 0.55) becomes (-0.55, -0.15).
         const float t = x;
         x = -y, y = -t;
       }},
  };
  // The ends lie off the axes and diagonals, so that no mapping in the table carries the segment
  // onto itself.
  const float x1 = 0.15f, y1 = 0.55f, x2 = 0.7f, y2 = 0.2f;
  r->reflections = 0;
  r->draw_symmetric(x1, y1, x2, y2, white, 1);
  const PixelSet plain = lit();
  ASSERT_FALSE(plain.empty());
  for (const Symmetry& s : table) {
    SCOPED_TRACE(testing::Message() << "bit " << s.bit);
    // Both pictures start from an empty screen, so that each pixel set holds one drawing alone.
    clear();
    r->reflections = std::int16_t(1 << s.bit);
    r->draw_symmetric(x1, y1, x2, y2, white, 1);
    const PixelSet got = lit();

    clear();
    float a1 = x1, b1 = y1, a2 = x2, b2 = y2;
    s.map(a1, b1);
    s.map(a2, b2);
    // The expected picture is the segment itself plus its mapped image, drawn without
    // draw_symmetric.
    r->draw_segment(x1, y1, x2, y2, white, 1);
    r->draw_segment(a1, b1, a2, b2, white, 1);
    EXPECT_EQ(got, lit());
    // Without this check the equality above could also hold for an image that added no pixels.
    EXPECT_NE(got, plain);
  }
}

TEST_F(EffectsTest, TrailOfOneKeepsOnlyTheNewestSegment) {
  make_screen(64, 64, 24);
  grey_palette_black_background();
  auto r = plain_effect();
  moving(*r);
  r->trail_len = 1;
  // Read after the palette has been set, so that the frames erase in black.
  const Colour bg = r->background();

  // With a trail of one, the first frame fills slot 0 and the position wraps to (0 + 1) % 1 = 0.
  // The trail counts as full at once, and the second frame already erases.
  r->frame(bg);
  EXPECT_EQ(r->trail_full, 1);
  EXPECT_EQ(r->trail_pos, 0);
  const PixelSet first = lit();
  ASSERT_FALSE(first.empty());

  r->frame(bg);
  const PixelSet after = lit();
  // The new segment is drawn first, then the old one is overdrawn in the
  // background colour, shared pixels included.
  clear();
  // The second frame has overwritten slot 0 with its own ends, so drawing from the trail arrays
  // gives the whole new segment, before any erasing.
  r->draw_segment(trail_x1[0], trail_y1[0], trail_x2[0], trail_y2[0], white, 0);
  const PixelSet second = lit();
  ASSERT_NE(first, second);
  PixelSet expected;
  for (const auto& p : second)
    if (!first.count(p)) expected.insert(p);
  EXPECT_EQ(after, expected);
  EXPECT_FALSE(after.empty());
}

TEST_F(EffectsTest, TrailFillsBeforeItErasesTheOldestSegment) {
  make_screen(64, 64, 24);
  grey_palette_black_background();
  auto r = plain_effect();
  moving(*r);
  r->trail_len = 3;
  const Colour bg = r->background();
  // The position runs 1, 2, 0. The trail is still not full at the start of the third frame and
  // becomes full as that frame ends.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r->trail_full, 0);
    r->frame(bg);
    EXPECT_EQ(r->trail_pos, (i + 1) % 3);
  }
  EXPECT_EQ(r->trail_full, 1);
  // Copied now because the fourth frame reuses slot 0 before it erases this segment.
  const std::array<float, 4> oldest = {trail_x1[0], trail_y1[0], trail_x2[0], trail_y2[0]};
  r->frame(bg);  // draws a fourth segment into slot 0, then erases the first
  EXPECT_EQ(r->trail_pos, 1);
  const PixelSet after = lit();

  clear();
  for (int slot = 0; slot < 3; ++slot)
    r->draw_segment(trail_x1[slot], trail_y1[slot], trail_x2[slot], trail_y2[slot], white, 0);
  const PixelSet kept = lit();
  clear();
  r->draw_segment(oldest[0], oldest[1], oldest[2], oldest[3], white, 0);
  const PixelSet erased = lit();
  // Erasing blackens pixels that the first segment shares with a surviving one, so the expected
  // set is the three kept segments minus the erased one.
  PixelSet expected;
  for (const auto& p : kept)
    if (!erased.count(p)) expected.insert(p);
  EXPECT_EQ(after, expected);
  EXPECT_FALSE(erased.empty());
}

TEST_F(EffectsTest, ClocksRestartPastAMillion) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  r->speed[0] = 0.5f;
  // Floats of this size are 1/16 apart, so adding 0.5 is exact: the first frame gives 1000000 and
  // the second 1000000.5, which restarts the clock at zero with no remainder carried over.
  r->acc[0] = 999999.5f;
  r->frame(r->background());
  EXPECT_EQ(r->acc[0], 1000000.0f);  // not yet greater
  r->frame(r->background());
  EXPECT_EQ(r->acc[0], 0.0f);
}

TEST_F(EffectsTest, FrameMovesTheEndsAlongTheirSinePathsInTheBox) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  r->freq[0] = 2, r->freq[1] = 3, r->freq[2] = 4, r->freq[3] = 5;
  r->phase[0] = 0.1f, r->phase[1] = 0.2f, r->phase[2] = 0.3f, r->phase[3] = 0.4f;
  r->acc[0] = 10, r->acc[1] = 20, r->acc[2] = 30, r->acc[3] = 40;
  // Taken off the angle of the second end point alone, as the expected values below show.
  r->lag2 = 0.5f;
  r->min_x = -0.5f, r->max_x = 0.5f, r->min_y = 0, r->max_y = 1;
  r->trail_len = 5;
  r->frame(r->background());
  // Maps a sine from -1..1 onto lo..hi. For x1 the angle is 2 * 10 / 100 + 0.1 = 0.3, its sine
  // about 0.2955, and the result in -0.5..0.5 about 0.148.
  auto box = [](double v, float lo, float hi) { return float((hi - lo) * (v + 1) / 2 + lo); };
  EXPECT_FLOAT_EQ(trail_x1[0], box(std::sin(2 * 10 / 100.0 + 0.1), -0.5f, 0.5f));
  EXPECT_FLOAT_EQ(trail_y1[0], box(std::sin(3 * 20 / 100.0 + 0.2), 0, 1));
  EXPECT_FLOAT_EQ(trail_x2[0], box(std::sin(4 * 30 / 100.0 + 0.3 - 0.5), -0.5f, 0.5f));
  EXPECT_FLOAT_EQ(trail_y2[0], box(std::sin(5 * 40 / 100.0 + 0.4 - 0.5), 0, 1));
  EXPECT_EQ(r->colour_index, 1);
}

TEST_F(EffectsTest, PolarMapReadsRadiusAndHalfTurns) {
  struct Case {
    float x, y, ex, ey;
  };
  const float h = float(1 / std::sqrt(2.0));
  // x is the radius and y the angle in half turns, to which an eighth of a full turn is added. For
  // {0.5, 1} the angle is 180 + 45 = 225 degrees, which gives -h / 2 for both coordinates.
  const Case cases[] = {
      {1, 0, h, h},      // angle 0 lands at 45 degrees
      {1, 0.5f, -h, h},  // a quarter turn further
      {-1, 0, -h, -h},   // a negative radius gives the opposite point
      {0.5f, 1, -h / 2, -h / 2},
      {0, 0.3f, 0, 0},
  };
  for (const Case& c : cases) {
    float x = c.x, y = c.y;
    // The mapping writes its result into its arguments, so it gets copies and the case stays
    // intact for the failure message.
    Reflections::polar_map(x, y);
    EXPECT_NEAR(x, c.ex, 1e-6) << c.x << "," << c.y;
    EXPECT_NEAR(y, c.ey, 1e-6) << c.x << "," << c.y;
  }
}

// One frame for each tick of the 18.2 Hz clock, each waiting once in the
// platform, until the minute is over.
TEST_F(EffectsTest, StepRunsOneFrameATickForAMinute) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  moving(*r);
  r->speed[0] = 1.0f;  // acc[0] counts the frames
  r->trail_len = 20;
  // The loop runs inside this call and waits on the test's clock, so the minute costs no real
  // time.
  r->run_step(*dc);
  EXPECT_EQ(r->done, 1);
  // Frames at ticks 0 .. 1092; tick 1093 is 60,054 ms, past the minute.
  EXPECT_EQ(r->acc[0], 1093.0f);
  EXPECT_EQ(clock->waits, 1093);
  EXPECT_EQ(plat::clock_ticks(), 1093u);
}

TEST_F(EffectsTest, StepReturnsAtOnceWhenAMessageWaits) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  r->speed[0] = 1.0f;
  // Posted before the step begins. The clock, acc[0] and done must all stay at zero, which tells
  // this return from the one at the end of the minute.
  plat::post_message(window.hwnd, plat::WM_USER, 0, 0);
  r->run_step(*dc);
  EXPECT_EQ(r->acc[0], 0.0f);
  EXPECT_EQ(r->done, 0);
  EXPECT_EQ(clock->now, 0u);
}

TEST_F(EffectsTest, WorstCaseFramesAllocateNothing) {
  make_screen(64, 48, 8);
  auto r = plain_effect();
  moving(*r);
  r->rotes = 64;
  r->tiles_x = r->tiles_y = 4;
  // 127 sets bits 0 to 6, all seven symmetric images of the table in the first test.
  r->reflections = 127;
  r->reflect = 1;
  r->vary_color = 1;
  r->vary_color_range = 1;
  r->polar1 = 1;
  r->cycle_dir = 1;
  r->cycle_period = r->cycle_countdown = 0;
  r->trail_len = 2;
  const Colour bg = r->background();
  // Three frames also fill the trail of two, so the measured frames include the erasing of old
  // segments.
  for (int i = 0; i < 3; ++i) r->frame(bg);  // the platform's tables reach their working size
  allocations = 0;
  counting_allocations = true;
  for (int i = 0; i < 5; ++i) r->frame(bg);
  // Lowered before the check, so that allocations made by the test framework are not counted.
  counting_allocations = false;
  EXPECT_EQ(allocations, 0);
}

}  // namespace
