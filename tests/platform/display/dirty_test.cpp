// The tile grid of changed pixels: marking, the rectangles it gives, clearing.
#include "platform/display/dirty.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/rect_compare.h"

namespace {

using plat::DirtyTiles;
using plat::Rect;

constexpr int tw = DirtyTiles::tile_width;
constexpr int th = DirtyTiles::tile_height;

std::vector<Rect> rects_of(const DirtyTiles& t) {
  std::vector<Rect> out;
  t.rects(&out);
  return out;
}

TEST(DirtyTilesTest, StartsWhollyMarkedAndClears) {
  DirtyTiles t;
  t.reset(10 * tw + 5, 3 * th + 1);
  EXPECT_TRUE(t.all());
  EXPECT_EQ(rects_of(t), (std::vector<Rect>{{0, 0, 10 * tw + 5, 3 * th + 1}}));
  t.clear();
  EXPECT_FALSE(t.any());
  EXPECT_TRUE(rects_of(t).empty());
}

TEST(DirtyTilesTest, RectanglesCoverTheTilesTouchedAndStayOnTheScreen) {
  struct Case {
    const char* name;
    std::vector<Rect> marks;
    std::vector<Rect> want;
  };
  const int w = 8 * tw + 7;  // a last column of tiles cut short
  const int h = 4 * th;
  const Case cases[] = {
      {"one pixel", {{tw + 3, th + 2, tw + 4, th + 3}}, {{tw, th, 2 * tw, 2 * th}}},
      {"across a tile edge", {{tw - 1, 0, tw + 1, 1}}, {{0, 0, 2 * tw, th}}},
      {"a gap of one tile is joined", {{0, 0, 1, 1}, {2 * tw, 0, 2 * tw + 1, 1}}, {{0, 0, 3 * tw, th}}},
      {"a gap of two is not",
       {{0, 0, 1, 1}, {3 * tw, 0, 3 * tw + 1, 1}},
       {{0, 0, tw, th}, {3 * tw, 0, 4 * tw, th}}},
      {"the short last column", {{w - 1, h - 1, w + 50, h + 50}}, {{8 * tw, 3 * th, w, h}}},
      {"off the screen", {{-20, -20, 0, 5}, {w, 0, w + 9, h}}, {}},
      {"two rows", {{5, th - 1, 6, th + 1}}, {{0, 0, tw, th}, {0, th, tw, 2 * th}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirtyTiles t;
    t.reset(w, h);
    t.clear();
    for (const Rect& r : c.marks) t.mark_rect(r);
    EXPECT_EQ(t.any(), !c.want.empty());
    EXPECT_EQ(rects_of(t), c.want);
  }
}

TEST(DirtyTilesTest, LinesMarkTheirEndsAndOnlyWithinTheClip) {
  DirtyTiles t;
  t.reset(16 * tw, 16 * th);
  t.clear();
  // A steep line down one column of tiles.
  t.mark_line(5 * tw + 3, 0, 5 * tw + 4, 16 * th - 1, Rect{0, 0, 16 * tw, 16 * th});
  std::vector<Rect> got = rects_of(t);
  ASSERT_EQ(got.size(), 16u);
  for (const Rect& r : got) EXPECT_EQ(r.right - r.left, tw) << r;

  t.clear();
  // Clipped to the lower half: nothing above it.
  t.mark_line(0, 0, 16 * tw - 1, 16 * th - 1, Rect{0, 8 * th, 16 * tw, 16 * th});
  got = rects_of(t);
  ASSERT_FALSE(got.empty());
  for (const Rect& r : got) EXPECT_GE(r.top, 8 * th) << r;

  t.clear();
  t.mark_line(-1000, 3, -10, 3, Rect{0, 0, 16 * tw, 16 * th});
  EXPECT_FALSE(t.any());
}

}  // namespace
