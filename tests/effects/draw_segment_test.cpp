// One segment in all its images: rotated copies, mirroring, polygons, tiles
// and the colour of each image, on tiny true-colour displays.
#include <gtest/gtest.h>

#include "effects/reflections.h"
#include "effects_fixture.h"

namespace {

using effects_test::EffectsTest;
using effects_test::PixelSet;
using effects_test::white;

PixelSet row(int y, std::initializer_list<int> xs) {
  PixelSet out;
  for (int x : xs) out.insert({x, y});
  return out;
}

TEST_F(EffectsTest, OneCopyDrawsTheSegmentWhereItIsWithoutItsEndPixel) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  r->draw_segment(-0.5f, 0.0f, 0.5f, 0.0f, white, 1);
  EXPECT_EQ(lit(), row(8, {4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(pixel(4, 8), 0xFFFFFFu);
}

TEST_F(EffectsTest, ASegmentOfOnePixelIsSetAsAPixel) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  r->draw_segment(0.01f, 0.01f, 0.02f, 0.03f, white, 1);  // both ends on (8, 8)
  EXPECT_EQ(lit(), row(8, {8}));
}

TEST_F(EffectsTest, CopiesTurnEvenlyAboutTheCentre) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  r->rotes = 4;
  r->draw_segment(0.25f, 0.0f, 0.75f, 0.0f, white, 1);
  int right = 0, down = 0, left = 0, up = 0;
  for (auto [x, y] : lit()) {
    right += x >= 10;
    down += y >= 10;
    left += x <= 6;
    up += y <= 6;
  }
  EXPECT_EQ(lit().size(), 16u);
  EXPECT_EQ(right, 4);
  EXPECT_EQ(down, 4);
  EXPECT_EQ(left, 4);
  EXPECT_EQ(up, 4);
}

TEST_F(EffectsTest, ReflectMirrorsEveryOddCopy) {
  make_screen(16, 16, 24);
  for (int reflect = 0; reflect <= 1; ++reflect) {
    clear();
    auto r = plain_effect();
    r->rotes = 2;
    r->reflect = std::int16_t(reflect);
    r->draw_segment(0.25f, 0.3f, 0.75f, 0.6f, white, 1);
    int upper = 0;
    for (auto [x, y] : lit()) upper += y < 8;
    // Turned by half a circle, copy 1 lies in the upper half; mirrored first,
    // it stays in the lower half, on the left.
    EXPECT_EQ(upper > 0, reflect == 0) << "reflect " << reflect;
  }
}

TEST_F(EffectsTest, PolygonOfTwoDrawsItsEdgeBothWays) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  r->rotes = 2;
  r->do_poly = 1;
  // The second endpoint is not used in a plain polygon.
  r->draw_segment(0.5f, 0.1f, -0.9f, -0.9f, white, 1);
  const PixelSet got = lit();
  EXPECT_TRUE(got.count({12, 8})) << "edge from copy 1 back to copy 0";
  EXPECT_TRUE(got.count({4, 7})) << "edge from copy 0 to copy 1";
  for (auto [x, y] : got) EXPECT_TRUE(y == 7 || y == 8) << x << "," << y;
}

TEST_F(EffectsTest, StarAlternatesTheTwoRadii) {
  make_screen(32, 32, 24);
  auto r = plain_effect();
  r->rotes = 4;
  r->do_poly = 1;
  r->in_out = 1;
  r->star = 1;
  r->radius_one = 1;  // radii 1 and |y2| = 0.5
  r->draw_segment(0.5f, 0.05f, 0.3f, 0.5f, white, 1);
  const PixelSet star = lit();
  EXPECT_TRUE(star.count({24, 16})) << "vertex 0 at full radius";
  EXPECT_TRUE(star.count({15, 20})) << "vertex 1 at half radius";

  clear();
  r->in_out = 0;  // the plain square through the first endpoint's copies
  r->draw_segment(0.5f, 0.05f, 0.3f, 0.5f, white, 1);
  const PixelSet square = lit();
  EXPECT_TRUE(square.count({15, 24}));
  EXPECT_FALSE(square.count({15, 20}));
}

TEST_F(EffectsTest, TilesRepeatThePictureMirrored) {
  make_screen(32, 16, 24);
  auto r = plain_effect();
  r->tiles_x = 2;
  r->draw_segment(-0.5f, 0.1f, -0.25f, 0.1f, white, 1);
  // Scaled into the left half at 4..6 and mirrored into the right at 28..26.
  EXPECT_EQ(lit(), row(8, {4, 5, 27, 28}));

  clear();
  r->tiles_y = 2;
  r->draw_segment(-0.5f, 0.1f, -0.25f, 0.1f, white, 1);
  // Rows are mirrored as well: 0.1 lands at -0.45 in the upper row and at
  // 0.45 in the lower one.
  PixelSet both = row(4, {4, 5, 27, 28});
  both.merge(row(11, {4, 5, 27, 28}));
  EXPECT_EQ(lit(), both);
}

struct ColourCase {
  const char* what;
  std::int16_t vary_color;
  float x1, y1, fx1, fy1, fx2, fy2;
  std::int16_t abs_dx, abs_dy;
  std::uint32_t expected;  // a palette entry on the 256-entry true-colour palette
};

// Range 0 takes entry trunc(N t) of the palette, wrapping past the end.
TEST_F(EffectsTest, ImageColourFollowsTheVaryMode) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  r->freq[2] = 1;
  r->freq[3] = 1;
  const ColourCase cases[] = {
      {"given", 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0x00ABCDEF},
      {"length", 1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0x01000000 + 90},
      {"bearing up", 2, 0, 0, 0, 0, 0, -0.5f, 0, 0, 0x01000000 + 128},
      {"bearing right", 2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0x01000000 + 192},
      {"bearing down wraps", 2, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0x01000000 + 0},
      {"bearing down, absolute", 2, 0, 0, 0, 0, 0, 0.5f, 0, 1, 0x01000000 + 128},
      {"bearing left, absolute", 2, 0, 0, 0, 0, -0.5f, 0, 1, 0, 0x01000000 + 192},
      {"no bearing for a point", 2, 0, 0, 0.3f, 0.3f, 0.3f, 0.3f, 0, 0, 0x01000000 + 0},
      {"distance", 3, 0, 0, 0.3f, 0.4f, 0, 0, 0, 0, 0x01000000 + 128},
      {"distance in a corner wraps", 3, 0, 0, 1, 1, 0, 0, 0, 0, 0x01000000 + 106},
      {"across", 4, 0, 0.7f, 0, 0, 0, 0, 0, 0, 0x01000000 + 128},
      {"down", 5, 0.7f, -0.5f, 0, 0, 0, 0, 0, 0, 0x01000000 + 64},
      {"waves", 6, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0x01000000 + 192},
  };
  for (const ColourCase& c : cases) {
    r->vary_color = c.vary_color;
    r->abs_dx = c.abs_dx;
    r->abs_dy = c.abs_dy;
    const Colour got = r->image_colour(Colour(0x00ABCDEF), c.x1, c.y1, c.fx1, c.fy1, c.fx2, c.fy2);
    EXPECT_EQ(got.value, c.expected) << c.what;
  }
}

TEST_F(EffectsTest, ImageColourRangesBlendOrScaleWithWrappingChannels) {
  make_screen(16, 16, 24);
  auto r = plain_effect();
  r->colour_a = Colour(plat::rgb(0, 100, 200));
  r->colour_b = Colour(plat::rgb(200, 100, 0));
  r->vary_color = 4;  // t = (x1 + 1) / 2
  r->vary_color_range = 1;
  EXPECT_EQ(r->image_colour(white, 0.5f, 0, 0, 0, 0, 0).value, plat::rgb(150, 100, 50));

  r->vary_color = 3;  // t = 1.414... in the corner
  r->vary_color_range = 2;
  // 255 * 1.414 = 360 and 128 * 1.414 = 181: only the low 8 bits count.
  EXPECT_EQ(r->image_colour(Colour(plat::rgb(255, 128, 10)), 0, 0, 1, 1, 0, 0).value,
            plat::rgb(360 & 0xFF, 181, 14));

  // In the blend, a t beyond 1 runs past the end colour and wraps too.
  r->vary_color_range = 1;
  r->colour_a = Colour(plat::rgb(100, 0, 0));
  r->colour_b = Colour(plat::rgb(250, 0, 0));
  EXPECT_EQ(r->image_colour(white, 0, 0, 1, 1, 0, 0).value, plat::rgb(312 - 256, 0, 0));
}

TEST_F(EffectsTest, ImageColourOnAPaletteDisplayIsPaletteRelative) {
  make_screen(16, 16, 8);
  auto r = plain_effect();
  r->colour_a = Colour(plat::rgb(0, 100, 200));
  r->colour_b = Colour(plat::rgb(200, 100, 0));
  r->vary_color = 4;
  r->vary_color_range = 1;
  EXPECT_EQ(r->image_colour(white, 0.5f, 0, 0, 0, 0, 0).value, plat::palette_rgb(150, 100, 50));
}

// Erasing draws every image in the given colour, and still turns the palette
// once for every copy.
TEST_F(EffectsTest, ErasingIgnoresTheVaryModeButStillCyclesPerCopy) {
  make_screen(16, 16, 8);
  Palette& p = *screen.palette;
  for (int i = 0; i < p.num_colours; ++i) p.entries->entry[i] = {std::uint8_t(i), 0, 0, plat::PC_RESERVED};
  auto r = plain_effect();
  r->rotes = 5;
  r->vary_color = 3;
  r->vary_color_range = 0;
  r->cycle_dir = 1;
  r->cycle_period = r->cycle_countdown = 0;
  r->flip_period = r->flip_countdown = 1000;
  const Colour given(p.colour_at(3));
  r->draw_segment(0.2f, 0.2f, 0.6f, 0.7f, given, 0);
  EXPECT_EQ(p.entries->entry[0].red, 5);
  // Every image took the same colour.
  std::set<std::uint32_t> colours;
  ASSERT_FALSE(lit().empty());
  for (auto [x, y] : lit()) colours.insert(pixel(x, y));
  EXPECT_EQ(colours.size(), 1u);
}

}  // namespace
