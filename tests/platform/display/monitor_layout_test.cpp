// The layout of the display over made-up monitors: the display size each
// layout needs, the part every monitor shows, the fitting, the setting.
#include "platform/display/monitor_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/rect_compare.h"

namespace {

using plat::LayoutPlan;
using plat::MonitorLayout;
using plat::Rect;

// The limit handed to every plan_layout call below. One row passes it: the spanned desktop that is
// 20000 wide.
constexpr int max_side = 16384;
constexpr MonitorLayout each = MonitorLayout::each;
constexpr MonitorLayout span = MonitorLayout::span;
constexpr MonitorLayout primary = MonitorLayout::primary;
// The source of a monitor that shows nothing: all four edges are zero, so it has no area.
const Rect black{};

TEST(MonitorLayoutTest, EachLayoutGivesTheDisplayAndThePartsShown) {
  const Rect hd{0, 0, 1920, 1080};
  const Rect uhd_right{1920, 0, 1920 + 3840, 2160};
  const Rect left_of_primary{-1280, 100, 0, 100 + 1024};
  // A row gives the monitors in desktop coordinates and wants one source for each, in the same
  // order and in display coordinates. A given size of 0 by 0 means that the layout works out the
  // size itself.
  struct Case {
    const char* name;
    std::vector<Rect> monitors;
    std::size_t primary;
    MonitorLayout layout;
    int given_w, given_h;
    int want_w, want_h;
    std::vector<Rect> want;
  };
  // Span takes the box around all monitors and counts sources from its top left corner. With
  // left_of_primary the box runs from -1280 to 1920 and from 0 to 1124, so it is 3200 by 1124 and
  // the primary starts at x 1280. The 20000 by 1000 desktop is scaled by 16384/20000: 1000 becomes
  // 819.2, cut to 819, and each half gets 8192.
  const Case cases[] = {
      {"one monitor", {hd}, 0, each, 0, 0, 1920, 1080, {{0, 0, 1920, 1080}}},
      {"one monitor spanned", {hd}, 0, span, 0, 0, 1920, 1080, {{0, 0, 1920, 1080}}},
      {"one monitor, size given", {hd}, 0, each, 640, 480, 640, 480, {{0, 0, 640, 480}}},
      {"each: the primary's size on both",
       {hd, uhd_right},
       0,
       each,
       0,
       0,
       1920,
       1080,
       {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}},
      {"each: the primary second",
       {hd, uhd_right},
       1,
       each,
       0,
       0,
       3840,
       2160,
       {{0, 0, 3840, 2160}, {0, 0, 3840, 2160}}},
      {"primary: the others black",
       {hd, uhd_right, left_of_primary},
       0,
       primary,
       0,
       0,
       1920,
       1080,
       {{0, 0, 1920, 1080}, black, black}},
      {"span: side by side, the desktop's box",
       {hd, uhd_right},
       0,
       span,
       0,
       0,
       5760,
       2160,
       {{0, 0, 1920, 1080}, {1920, 0, 5760, 2160}}},
      {"span: a monitor left of the primary",
       {hd, left_of_primary},
       0,
       span,
       0,
       0,
       3200,
       1124,
       {{1280, 0, 3200, 1080}, {0, 100, 1280, 1124}}},
      {"span: stacked",
       {{0, 0, 800, 600}, {0, 600, 800, 1200}},
       0,
       span,
       0,
       0,
       800,
       1200,
       {{0, 0, 800, 600}, {0, 600, 800, 1200}}},
      {"span: size given, shared out",
       {{0, 0, 800, 600}, {800, 0, 1600, 600}},
       0,
       span,
       400,
       150,
       400,
       150,
       {{0, 0, 200, 150}, {200, 0, 400, 150}}},
      {"span: wider than a display can be",
       {{0, 0, 10000, 1000}, {10000, 0, 20000, 1000}},
       0,
       span,
       0,
       0,
       16384,
       819,
       {{0, 0, 8192, 819}, {8192, 0, 16384, 819}}},
      {"a primary index past the list", {hd}, 3, each, 0, 0, 1920, 1080, {{0, 0, 1920, 1080}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayoutPlan plan =
        plat::plan_layout(c.monitors, c.primary, c.layout, c.given_w, c.given_h, max_side);
    EXPECT_EQ(plan.width, c.want_w);
    EXPECT_EQ(plan.height, c.want_h);
    EXPECT_EQ(plan.sources, c.want);
  }
  // No monitors at all must give an empty plan, although the primary index 0 then points at
  // nothing.
  EXPECT_TRUE(plat::plan_layout({}, 0, each, 0, 0, max_side).sources.empty());
}

TEST(MonitorLayoutTest, OverlappingMonitorsGetNoWindowOfTheirOwn) {
  const Rect a{0, 0, 1920, 1080};
  const Rect beside{1920, 0, 3840, 1080};
  const Rect mirrored{0, 0, 1920, 1080};
  const Rect second_screen{0, 0, 400, 300};  // another X screen, placed at 0,0 too
  const Rect empty{5, 5, 5, 9};
  EXPECT_EQ(plat::distinct_monitors({a, beside}), (std::vector<Rect>{a, beside}));
  // The first of two overlapping monitors stays. The mirror equals a, and second_screen lies
  // wholly inside it, so both go; beside only touches a along x 1920, which is no overlap.
  EXPECT_EQ(plat::distinct_monitors({a, mirrored, beside, second_screen}), (std::vector<Rect>{a, beside}));
  // The rectangle is 4 high but has no width, so it is dropped even though it comes first.
  EXPECT_EQ(plat::distinct_monitors({empty, a}), (std::vector<Rect>{a}));
}

TEST(MonitorLayoutTest, FittingKeepsProportionsAndCentres) {
  struct Case {
    int w, h;
    Rect area, want;
  };
  // The smaller of the two scales wins and the rest is split evenly. For 1280 by 1024 the scale is
  // 2/3, the height 720 and each bar (1024 - 720) / 2 = 152. In the 100 by 1 row the height would
  // be 0.1, is raised to 1 and starts (10 - 1) / 2 = 4 down, at 14. Without a width the result
  // shrinks to the area's corner.
  const Case cases[] = {
      {1920, 1080, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},   // the same size
      {1920, 1080, {0, 0, 3840, 2160}, {0, 0, 3840, 2160}},   // twice as large
      {1920, 1080, {0, 0, 1280, 1024}, {0, 152, 1280, 872}},  // bars above and below
      {640, 480, {0, 0, 1920, 1080}, {240, 0, 1680, 1080}},   // bars at the sides
      {100, 1, {10, 10, 20, 20}, {10, 14, 20, 15}},           // never thinner than a pixel
      {0, 10, {5, 5, 50, 50}, {5, 5, 5, 5}},                  // nothing to fit
  };
  for (const Case& c : cases) EXPECT_EQ(plat::fit_into(c.w, c.h, c.area), c.want) << c.w << "x" << c.h;
}

TEST(MonitorLayoutTest, TheSettingNamesALayout) {
  struct Case {
    const char* text;
    bool ok;
    MonitorLayout want;
  };
  // Null and empty text count as unset and give the default. Anything else must match a name
  // exactly, including case and trailing blanks.
  const Case cases[] = {
      {nullptr, true, each},      {"", true, each},      {"each", true, each},   {"span", true, span},
      {"primary", true, primary}, {"Span", false, span}, {"spans", false, span}, {"each ", false, each},
  };
  for (const Case& c : cases) {
    // The start value differs from the want of each refused row, so a parser that writes before it
    // fails would show.
    MonitorLayout got = primary;
    const MonitorLayout before = got;
    EXPECT_EQ(plat::parse_monitor_layout(c.text, &got), c.ok) << (c.text ? c.text : "null");
    EXPECT_EQ(got, c.ok ? c.want : before) << (c.text ? c.text : "null");
  }
}

}  // namespace
