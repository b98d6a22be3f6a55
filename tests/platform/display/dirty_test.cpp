// The tile grid of changed pixels: marking, the rectangles it gives, clearing.
#include "platform/display/dirty.h"

#include <gtest/gtest.h>

#include <algorithm>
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
      {"the same run on rows below is one rectangle", {{5, th - 1, 6, 2 * th + 1}}, {{0, 0, tw, 3 * th}}},
      {"runs that differ stay apart",
       {{5, 0, 6, 1}, {5, th, tw + 1, th + 1}, {5, 2 * th, 6, 2 * th + 1}},
       {{0, 0, tw, th}, {0, th, 2 * tw, 2 * th}, {0, 2 * th, tw, 3 * th}}},
      {"a run goes on below beside one that does not",
       {{0, 0, 1, 2 * th}, {4 * tw, 0, 4 * tw + 1, 1}, {6 * tw, th, 6 * tw + 1, th + 1}},
       {{0, 0, tw, 2 * th}, {4 * tw, 0, 5 * tw, th}, {6 * tw, th, 7 * tw, 2 * th}}},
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

// A wide row, read many tiles at a time: marks after long unmarked runs,
// on either side of every such run's end, and at the row's very end.
TEST(DirtyTilesTest, MarksAfterLongUnmarkedRunsAreFound) {
  const int columns = 37;
  for (int at = 0; at < columns; ++at) {
    SCOPED_TRACE(at);
    DirtyTiles t;
    t.reset(columns * tw, th);
    t.clear();
    t.mark_rect(Rect{at * tw, 0, at * tw + 1, 1});
    EXPECT_EQ(rects_of(t), (std::vector<Rect>{{at * tw, 0, (at + 1) * tw, th}}));
  }
}

TEST(DirtyTilesTest, LinesMarkTheirEndsAndOnlyWithinTheClip) {
  DirtyTiles t;
  t.reset(16 * tw, 16 * th);
  t.clear();
  // A steep line down one column of tiles.
  t.mark_line(5 * tw + 3, 0, 5 * tw + 4, 16 * th - 1, Rect{0, 0, 16 * tw, 16 * th});
  std::vector<Rect> got = rects_of(t);
  EXPECT_EQ(got, (std::vector<Rect>{{5 * tw, 0, 6 * tw, 16 * th}}));

  t.clear();
  // A diagonal: a run of one or two tiles in every row of tiles, no more.
  t.mark_line(0, 0, 16 * tw - 1, 16 * th - 1, Rect{0, 0, 16 * tw, 16 * th});
  got = rects_of(t);
  ASSERT_FALSE(got.empty());
  int covered = 0;
  for (const Rect& r : got) {
    EXPECT_LE(r.right - r.left, 3 * tw) << r;
    covered += r.bottom - r.top;
  }
  EXPECT_EQ(covered, 16 * th);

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

// Pixels of the wanted palette indexes mark their tiles, and only theirs:
// one range, several, more ranges than the fast scan takes, none at all.
TEST(DirtyTilesTest, IndexesMarkTheTilesThatHoldThem) {
  const int w = 5 * tw + 19;  // columns past the last whole vector of 16
  const int h = 3 * th + 2;
  const int last = (w - 1) / tw * tw;  // the last column of tiles, cut short
  std::vector<std::uint8_t> pixels(std::size_t(w) * h, 0);
  auto at = [&](int x, int y) -> std::uint8_t& { return pixels[std::size_t(y) * w + std::size_t(x)]; };
  at(tw - 1, th - 1) = 40;         // a tile's last row and column
  at(w - 1, h - 1) = 41;           // the screen's last pixel
  at(2 * tw, 0) = 200;             // a range of its own
  at(3 * tw + 1, th + 3) = 0;      // unwanted, like the rest
  at(4 * tw, 2 * th) = 255;        // the end of the table
  for (int i = 0; i < 6; ++i) at(i, h - 1) = std::uint8_t(100 + 2 * i);  // six ranges of one
  struct Case {
    const char* name;
    std::vector<int> wanted;
    std::vector<Rect> want;
  };
  const Case cases[] = {
      {"one range", {40, 41}, {{0, 0, tw, th}, {last, 3 * th, w, h}}},
      {"two ranges", {41, 200, 201}, {{2 * tw, 0, 3 * tw, th}, {last, 3 * th, w, h}}},
      {"the last entry", {255}, {{4 * tw, 2 * th, 5 * tw, 3 * th}}},
      {"more ranges than the fast scan takes",
       {100, 102, 104, 106, 108, 110, 40},
       {{0, 0, tw, th}, {0, 3 * th, tw, h}}},
      {"entries no pixel shows", {7, 8, 9}, {}},
      {"most of the screen is all of it", {0}, {{0, 0, w, h}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t wanted[256] = {};
    for (int i : c.wanted) wanted[i] = 1;
    DirtyTiles t;
    t.reset(w, h);
    t.clear();
    t.mark_indexes(pixels.data(), wanted);
    EXPECT_EQ(t.any(), !c.want.empty());
    EXPECT_EQ(rects_of(t), c.want);

    // Gathering the pixels as well marks the same tiles and finds every
    // wanted pixel, each under its own entry; the whole screen has none.
    plat::IndexPoints points;
    ASSERT_TRUE(points.start(wanted, pixels.size()));
    DirtyTiles g;
    g.reset(w, h);
    g.clear();
    g.mark_indexes(pixels.data(), wanted, &points);
    EXPECT_EQ(rects_of(g), c.want);
    EXPECT_EQ(points.full(), g.all());
    if (g.all()) continue;
    // Pixels as (y, x), in the picture's order, by entry.
    std::vector<std::vector<std::pair<int, int>>> want_yx(256), got_yx(256);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (wanted[at(x, y)]) want_yx[at(x, y)].emplace_back(y, x);
    for (int e = 0; e < points.entries(); ++e) {
      const std::vector<std::int16_t>& xy = points.points(e);
      for (std::size_t i = 0; i < xy.size(); i += 2) got_yx[points.index(e)].emplace_back(xy[i + 1], xy[i]);
      std::sort(got_yx[points.index(e)].begin(), got_yx[points.index(e)].end());
    }
    for (int i = 0; i < 256; ++i) EXPECT_EQ(got_yx[i], want_yx[i]) << "entry " << i;
  }
}

// The pixels gathered stop at the limit, which the gathering then says;
// more entries than it keeps apart are not gathered at all.
TEST(DirtyTilesTest, GatheredPixelsStopAtTheLimit) {
  const int w = 4 * tw, h = 2 * th;
  std::vector<std::uint8_t> pixels(std::size_t(w) * h, 0);
  for (int i = 0; i < 5; ++i) pixels[std::size_t(i) * 9] = 50;
  std::uint8_t wanted[256] = {};
  wanted[50] = 1;
  for (const std::size_t limit : {std::size_t(5), std::size_t(4)}) {
    SCOPED_TRACE(limit);
    plat::IndexPoints points;
    ASSERT_TRUE(points.start(wanted, limit));
    DirtyTiles t;
    t.reset(w, h);
    t.clear();
    t.mark_indexes(pixels.data(), wanted, &points);
    EXPECT_EQ(points.full(), limit < 5);
    EXPECT_EQ(points.count(), std::min<std::size_t>(limit, 5));
    EXPECT_EQ(rects_of(t), (std::vector<Rect>{{0, 0, w, th}}));  // marked all the same
  }
  std::uint8_t many[256] = {};
  for (int i = 0; i <= plat::IndexPoints::most_entries; ++i) many[10 + i] = 1;
  plat::IndexPoints points;
  EXPECT_FALSE(points.start(many, 100));
  EXPECT_EQ(points.entries(), 0);
}

// On a tall screen every eighth row of tiles is looked at first: when most
// of those tiles hold a wanted entry the whole screen is taken, else the
// other rows are looked at as well, and a pixel only they hold is found.
TEST(DirtyTilesTest, IndexesOfMostOfATallScreenTakeAllOfIt) {
  const int w = 20 * tw;  // two vectors of 64 columns and a part of one
  const int h = 20 * th;
  struct Case {
    const char* name;
    std::vector<int> rows_of_tiles;  // filled with the wanted entry
    int stray_row;                   // a row of tiles with a few wanted pixels; -1: none
    bool all;
  };
  const Case cases[] = {
      {"a pixel in a row not looked at first", {}, 13, false},
      {"the rows looked at first, full", {0, 8, 16}, -1, true},
      {"half of the rows looked at first", {0, 8}, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h, 0);
    std::vector<Rect> want;
    for (int row : c.rows_of_tiles) {
      std::fill_n(pixels.begin() + std::ptrdiff_t(row) * th * w, std::size_t(th) * w, std::uint8_t(9));
      want.push_back(Rect{0, row * th, w, (row + 1) * th});
    }
    if (c.stray_row >= 0) {
      for (const int x : {3 * tw + 1, 2 * 64 - 1, w - 1}) {  // in a vector, at its end, past the last
        pixels[std::size_t(c.stray_row * th + 3) * w + std::size_t(x)] = 9;
        want.push_back(Rect{x / tw * tw, c.stray_row * th, x / tw * tw + tw, (c.stray_row + 1) * th});
      }
    }
    std::sort(want.begin(), want.end(),
              [](const Rect& a, const Rect& b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
    std::uint8_t wanted[256] = {};
    wanted[9] = 1;
    DirtyTiles t;
    t.reset(w, h);
    t.clear();
    t.mark_indexes(pixels.data(), wanted);
    EXPECT_EQ(t.all(), c.all);
    if (!c.all) {
      EXPECT_EQ(rects_of(t), want);
    }
  }
}

}  // namespace
