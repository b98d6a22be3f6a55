// Drawing on the emulated display: device caps, colours, palettes and their
// animation, the clipped line rasteriser, pixels, fills and the object table.
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/user.h"

// Counts heap allocations while `counting` is set, to show that the drawing
// path leaves the heap alone once its tables have grown.
namespace {
// Off except around the measured loop, so that what the test framework allocates is not counted.
bool counting = false;
long allocations = 0;
}  // namespace

// Kept out of line: inlined into a caller, the malloc and free inside would
// look to the compiler like a new matched with a free.
[[gnu::noinline]] void* operator new(std::size_t n) {
  // The standard new[] forwards to this operator, so arrays are counted as well; direct calls to
  // malloc are not.
  if (counting) ++allocations;
  // malloc may return null for a size of 0, which operator new must not do, so 0 is asked for as
  // 1.
  if (void* p = std::malloc(n ? n : 1)) return p;
  // Running out of memory ends the program here instead of throwing bad_alloc.
  std::abort();
}
// Memory from the operator above comes from malloc, so both forms of delete, plain and sized, have
// to hand it to free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using plat::ColorRef;
using plat::Display;
using plat::Hdc;
using plat::PaletteEntry;

// A screen context on a fresh display; the context is released afterwards.
class Screen {
 public:
  // The reset comes first, so the context is made for a display of the new size and depth. Window
  // 0 stands for the whole screen. There is only one display: a second Screen made while the first
  // lives replaces the picture under both.
  Screen(int w, int h, int bits) {
    plat::display().reset({w, h, bits});
    dc = plat::get_dc(0);
  }
  ~Screen() { plat::release_dc(0, dc); }
  // A copy would release the same context a second time.
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Only for 4 and 8 bits, where the picture is stored as indexes; at 24 bits there is no such
  // buffer.
  std::uint8_t at(int x, int y) const {
    const Display& d = plat::display();
    return d.index_pixels()[y * d.width() + x];
  }
  // The colour as shown, so on a palette display it changes with the system palette while the
  // stored index stays the same.
  std::uint32_t rgb_at(int x, int y) const { return plat::display().xrgb_at(x, y); }
  // The pixels that are not 0, as "x,y" pairs in reading order.
  std::vector<std::pair<int, int>> lit() const {
    // Rows from top to bottom, each from left to right. Lists of expected pixels must be in this
    // order, not in the order of drawing, and drawing in index 0 cannot be seen here; hence the
    // white default colour of line().
    std::vector<std::pair<int, int>> out;
    const Display& d = plat::display();
    for (int y = 0; y < d.height(); ++y)
      for (int x = 0; x < d.width(); ++x)
        if (d.bits() == 24 ? d.rgb_pixels()[y * d.width() + x] != 0 : at(x, y) != 0) out.emplace_back(x, y);
    return out;
  }

  // A line in one colour, with a pen made and deleted around it as the saver does.
  void line(int x0, int y0, int x1, int y1, ColorRef colour = plat::rgb(255, 255, 255)) {
    const plat::Hpen pen = plat::create_pen(plat::PS_SOLID, 1, colour);
    const plat::Hgdiobj old = plat::select_object(dc, pen);
    plat::move_to(dc, x0, y0);
    plat::line_to(dc, x1, y1);
    // The old pen goes back before the new one is deleted, because delete_object refuses an object
    // that is still selected.
    plat::select_object(dc, old);
    plat::delete_object(pen);
  }

  Hdc dc = 0;
};

using Pixels = std::vector<std::pair<int, int>>;

TEST(GdiCapsTest, EachDisplayKindReportsItsCapabilities) {
  struct Case {
    int bits, rastercaps, sizepalette, numcolors, numreserved;
  };
  const Case cases[] = {
      {8, plat::RC_PALETTE, 256, 20, 20},
      {24, 0, 0, -1, 0},
      {4, 0, 0, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Screen s(32, 24, c.bits);
    // Only the palette bit is compared; other raster capabilities may be set without failing the
    // test.
    EXPECT_EQ(plat::get_device_caps(s.dc, plat::RASTERCAPS) & plat::RC_PALETTE, c.rastercaps);
    EXPECT_EQ(plat::get_device_caps(s.dc, plat::SIZEPALETTE), c.sizepalette);
    EXPECT_EQ(plat::get_device_caps(s.dc, plat::NUMCOLORS), c.numcolors);
    EXPECT_EQ(plat::get_device_caps(s.dc, plat::NUMRESERVED), c.numreserved);
    EXPECT_EQ(plat::get_device_caps(s.dc, plat::BITSPIXEL), c.bits);
    EXPECT_EQ(plat::get_device_caps(s.dc, plat::HORZRES), 32);
    EXPECT_EQ(plat::get_device_caps(s.dc, plat::VERTRES), 24);
  }
  // Context 0 is no context and reports 0 instead of failing harder.
  EXPECT_EQ(plat::get_device_caps(0, plat::BITSPIXEL), 0);
}

TEST(GdiCapsTest, SystemPaletteEntriesAreTheDisplaysOwn) {
  Screen s(4, 4, 8);
  std::array<PaletteEntry, 256> all{};
  // With no buffer the call just tells how many entries there are.
  EXPECT_EQ(plat::get_system_palette_entries(s.dc, 0, 256, nullptr), 256u);
  EXPECT_EQ(plat::get_system_palette_entries(s.dc, 0, 256, all.data()), 256u);
  EXPECT_EQ(plat::xrgb(all[252]), 0x0000FFu);
  // Only entries 250 to 255 are left from that start, so the count is cut from 100 to 6 and all[5]
  // is entry 255.
  EXPECT_EQ(plat::get_system_palette_entries(s.dc, 250, 100, all.data()), 6u);
  EXPECT_EQ(plat::xrgb(all[5]), 0xFFFFFFu);
  // This resets the one display to 16 colours while s still exists, so nothing may be read through
  // s as an 8-bit screen from here on.
  Screen four(4, 4, 4);
  EXPECT_EQ(plat::get_system_palette_entries(four.dc, 0, 256, all.data()), 16u);
}

TEST(GdiLineTest, DrawsExactPixelsAndLeavesOutTheEnd) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    Pixels want;
  };
  // The start pixel is drawn and the end pixel is not, so reversing a line changes which end is
  // missing. For "shallow" the rows at columns 0 to 4 are 0, 0.4, 0.8, 1.2 and 1.6, rounded to 0,
  // 0, 1, 1, 2. "shallow back" covers the same slope but has (5,2) and lacks (0,0).
  const Case cases[] = {
      {"right", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}}},
      {"left", 6, 3, 2, 3, {{3, 3}, {4, 3}, {5, 3}, {6, 3}}},
      {"down", 1, 1, 1, 4, {{1, 1}, {1, 2}, {1, 3}}},
      {"up", 1, 4, 1, 1, {{1, 2}, {1, 3}, {1, 4}}},
      {"diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"anti-diagonal", 4, 0, 0, 4, {{4, 0}, {3, 1}, {2, 2}, {1, 3}}},
      // Halves round away from the start.
      {"shallow", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"shallow back", 5, 2, 0, 0, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {"steep", 3, 0, 4, 5, {{3, 0}, {3, 1}, {3, 2}, {4, 3}, {4, 4}}},
      {"one pixel long", 7, 7, 8, 7, {{7, 7}}},
      {"zero length", 7, 7, 7, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(16, 16, 8);
    s.line(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(s.lit(), c.want);
  }
}

TEST(GdiLineTest, LineToMovesThePositionSoCornersAreDrawnOnce) {
  Screen s(16, 16, 8);
  const plat::Hpen pen = plat::create_pen(plat::PS_SOLID, 1, plat::rgb(255, 0, 0));
  const plat::Hgdiobj old = plat::select_object(s.dc, pen);
  plat::move_to(s.dc, 1, 1);
  plat::line_to(s.dc, 4, 1);
  // Starts where the last line ended. That line left out (4,1), and this one draws it as its first
  // pixel, then (4,2).
  plat::line_to(s.dc, 4, 3);
  plat::line_to(s.dc, 1, 1);  // back to the start, whose pixel is already there
  plat::select_object(s.dc, old);
  plat::delete_object(pen);
  // The closing line contributes (4,3), (3,2) and (2,2) and stops short of (1,1), which the first
  // line drew.
  EXPECT_EQ(s.lit(), (Pixels{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}, {4, 3}}));
  EXPECT_EQ(s.at(4, 1), 249);
}

TEST(GdiLineTest, ClippingNeverMovesTheVisiblePixels) {
  // Each line is drawn once on a 16x16 screen, where it is clipped, and once
  // on a large screen where it fits whole; the 16x16 window of the large one
  // must match exactly.
  constexpr int margin = 48;
  // 112 pixels a side. Coordinates below run from -40 to 55, which the margin shifts to 8 to 103,
  // so no line is clipped on the large screen.
  constexpr int big = 16 + 2 * margin;
  unsigned seed = 12345;
  const auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    // The low eight bits are dropped, since they repeat quickly in this kind of generator.
    return int((seed >> 8) % unsigned(n));
  };
  for (int round = 0; round < 400; ++round) {
    const int x0 = next(16 + 2 * 40) - 40, y0 = next(16 + 2 * 40) - 40;
    const int x1 = next(16 + 2 * 40) - 40, y1 = next(16 + 2 * 40) - 40;
    SCOPED_TRACE(std::to_string(x0) + "," + std::to_string(y0) + " -> " + std::to_string(x1) + "," +
                 std::to_string(y1));
    Pixels want;
    {
      // The large screen lives only in this block: the small one resets the same display, so the
      // pixels have to be collected before it is made.
      Screen s(big, big, 8);
      s.line(x0 + margin, y0 + margin, x1 + margin, y1 + margin);
      for (auto [x, y] : s.lit())
        if (x >= margin && x < margin + 16 && y >= margin && y < margin + 16)
          want.emplace_back(x - margin, y - margin);
    }
    // The unshifted line on the small screen. Moving the start to the clip edge and stepping on
    // from there with a fresh rounding error would shift some pixels, and the comparison would
    // show it.
    Screen s(16, 16, 8);
    s.line(x0, y0, x1, y1);
    ASSERT_EQ(s.lit(), want);
  }
}

TEST(GdiLineTest, FarOffCoordinatesAreClippedNotWrapped) {
  Pixels diagonal, row8;
  for (int i = 0; i < 16; ++i) diagonal.emplace_back(i, i);
  for (int i = 0; i < 16; ++i) row8.emplace_back(i, 8);
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    Pixels want;
  };
  // The rows aim at different ways to overflow. 5 + 65536 becomes 5 again in 16 bits, which would
  // leave a line of no length. From INT_MIN + 1 to INT_MAX the distance is 2^32 - 2, more than an
  // int holds, so the differences need a wider type. "slope that misses a corner" has a bounding
  // box that overlaps the screen, yet x + y is -10 all along it, so no pixel may appear.
  const Case cases[] = {
      {"across from far away", -30000, -30000, 30000, 30000, diagonal},
      {"past the 16-bit range",
       5,
       8,
       5 + 65536,
       8,
       {{5, 8}, {6, 8}, {7, 8}, {8, 8}, {9, 8}, {10, 8}, {11, 8}, {12, 8}, {13, 8}, {14, 8}, {15, 8}}},
      {"horizontal through", -32768, 8, 32767, 8, row8},
      {"whole int range", INT_MIN + 1, INT_MIN + 1, INT_MAX, INT_MAX, diagonal},
      {"whole int range back", INT_MAX, INT_MAX, INT_MIN, INT_MIN, diagonal},
      {"steep far line",
       8,
       -30000,
       8,
       30000,
       {{8, 0},
        {8, 1},
        {8, 2},
        {8, 3},
        {8, 4},
        {8, 5},
        {8, 6},
        {8, 7},
        {8, 8},
        {8, 9},
        {8, 10},
        {8, 11},
        {8, 12},
        {8, 13},
        {8, 14},
        {8, 15}}},
      {"misses the screen", -30000, -100, 30000, -1, {}},
      {"ends exactly at the edge", 20, 5, 16, 5, {}},
      {"slope that misses a corner", -20, 10, 10, -20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(16, 16, 8);
    s.line(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(s.lit(), c.want);
  }
}

TEST(GdiLineTest, OnlyVisibleDrawingMarksTheDisplayDirty) {
  Screen s(16, 16, 8);
  Display& d = plat::display();
  d.clear_dirty();
  // Wholly off the screen, and the next line has no length: neither sets a pixel, so neither may
  // cause a redraw.
  s.line(-50, -50, -10, -40);
  EXPECT_FALSE(d.dirty());
  s.line(3, 3, 3, 3);
  EXPECT_FALSE(d.dirty());
  s.line(0, 0, 3, 0);
  EXPECT_TRUE(d.dirty());
}

// Whether the display's changes cover (x, y).
bool marked(int x, int y) {
  // Asks for the rectangles anew on each call, so it sees the marks as they stand. They are made
  // of whole tiles and may cover pixels that were not drawn.
  std::vector<plat::Rect> rects;
  plat::display().changes().rects(&rects);
  for (const plat::Rect& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

TEST(GdiLineTest, EveryPixelALineSetsIsMarkedChangedAndLittleElse) {
  // Lines of every slope and direction, some reaching far off the screen,
  // one at a time on a clean screen.
  std::uint32_t seed = 12345;
  const auto next = [&](int lo, int hi) {
    seed = seed * 1103515245u + 12345u;
    // Both ends are included: hi - lo + 1 values starting from lo.
    return lo + int((seed >> 8) % std::uint32_t(hi - lo + 1));
  };
  Screen s(203, 157, 8);
  Display& d = plat::display();
  for (int i = 0; i < 400; ++i) {
    // Every fourth line draws its coordinates from -300 to 600, the others from -110 to 220, so
    // many lines leave the screen and some miss it.
    const int span = i % 4 == 0 ? 600 : 220;
    const int x0 = next(-span / 2, span), y0 = next(-span / 2, span);
    // Every seventh line is vertical and every fifth horizontal. Where both hold, as at i = 0 or
    // 35, the line has no length and sets nothing.
    const int x1 = i % 7 == 0 ? x0 : next(-span / 2, span), y1 = i % 5 == 0 ? y0 : next(-span / 2, span);
    d.reset({203, 157, 8});
    // A reset marks the whole display changed, so without this every pixel would count as marked
    // and the check would prove nothing.
    d.clear_dirty();
    s.line(x0, y0, x1, y1);
    for (const auto& [x, y] : s.lit()) ASSERT_TRUE(marked(x, y)) << i << ": " << x << "," << y;
  }
  // A diagonal across the screen marks a band along it, not the screen.
  d.reset({203, 157, 8});
  d.clear_dirty();
  s.line(0, 0, 202, 156);
  int covered = 0;
  // Each true answer adds 1, giving the number of marked pixels on the screen.
  for (int y = 0; y < d.height(); ++y)
    for (int x = 0; x < d.width(); ++x) covered += marked(x, y);
  EXPECT_LT(covered, d.width() * d.height() / 2);
  // The two corners off the diagonal are the farthest from it; marking the bounding box of the
  // line would cover them.
  EXPECT_FALSE(marked(202, 0));
  EXPECT_FALSE(marked(0, 156));
}

TEST(GdiPixelTest, SetAndGetAPixel) {
  Screen s(16, 16, 8);
  // The return value is the colour really stored, not the one asked for: 250, 5, 5 turns into the
  // static red at index 249.
  EXPECT_EQ(plat::set_pixel(s.dc, 3, 4, plat::rgb(250, 5, 5)), plat::rgb(255, 0, 0));  // nearest entry
  EXPECT_EQ(s.at(3, 4), 249);
  EXPECT_EQ(s.lit(), (Pixels{{3, 4}}));
  EXPECT_EQ(plat::get_pixel(s.dc, 3, 4), plat::rgb(255, 0, 0));
  EXPECT_EQ(plat::get_pixel(s.dc, 4, 4), plat::rgb(0, 0, 0));
  // Points just past each edge and far away. Without a check, (16,0) would be offset 16, the pixel
  // (0,1), and (-1,5) would be offset 79, the pixel (15,4); the list of lit pixels afterwards
  // shows that nothing wrapped like that.
  for (auto [x, y] : {std::pair{16, 0}, {0, 16}, {-1, 5}, {5, -30000}, {INT_MAX, INT_MAX}}) {
    EXPECT_EQ(plat::set_pixel(s.dc, x, y, plat::rgb(255, 255, 255)), plat::CLR_INVALID);
    EXPECT_EQ(plat::get_pixel(s.dc, x, y), plat::CLR_INVALID);
  }
  EXPECT_EQ(s.lit(), (Pixels{{3, 4}}));
  EXPECT_EQ(plat::set_pixel(0, 1, 1, 0), plat::CLR_INVALID);
}

TEST(GdiColourTest, ColoursResolveByTheirKind) {
  struct Case {
    int bits;
    ColorRef colour;
    std::uint32_t want;  // pixel index, or 0x00RRGGBB on 24 bits
  };
  // The static colours are numbered 0 to 19, but on the palette display the upper ten sit at 246
  // and up, so number 12 is pixel 12 - 10 + 246 = 248. At 24 bits rgb() is stored exactly, while
  // palette_rgb() still goes through the palette and becomes its nearest colour. At 4 bits number
  // 19, white, ends up as 15.
  const Case cases[] = {
      // Plain RGB: the nearest static colour on the palette display.
      {8, plat::rgb(0, 0, 250), 252},
      {8, plat::rgb(190, 200, 190), 7},
      {8, plat::rgb(255, 255, 255), 255},
      // Palette indexes with no palette selected name the static colours.
      {8, plat::palette_index(3), 3},
      {8, plat::palette_index(12), 248},
      {8, plat::palette_index(19), 255},
      {8, plat::palette_index(300), 0},  // past the palette: entry 0
      {8, plat::palette_rgb(250, 250, 0), 251},
      {24, plat::rgb(1, 2, 3), 0x010203},
      {24, plat::palette_index(9), 0xA6CAF0},
      {24, plat::palette_rgb(1, 2, 3), 0x000000},  // nearest static colour
      {4, plat::rgb(200, 200, 200), 7},
      {4, plat::rgb(100, 100, 100), 8},
      {4, plat::palette_index(19), 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, colour " + std::to_string(c.colour));
    Screen s(4, 4, c.bits);
    plat::set_pixel(s.dc, 1, 1, c.colour);
    // Pixel 5 of a screen 4 wide is (1,1), the one just set.
    if (c.bits == 24)
      EXPECT_EQ(plat::display().rgb_pixels()[5], c.want);
    else
      EXPECT_EQ(s.at(1, 1), c.want);
  }
}

// 236 animatable entries, entry i a shade of red.
std::vector<PaletteEntry> ramp(int count) {
  std::vector<PaletteEntry> e(count);
  // Red follows the index, which fits a byte for up to 256 entries. PC_RESERVED is what lets
  // animate_palette change an entry.
  for (int i = 0; i < count; ++i) e[i] = PaletteEntry{std::uint8_t(i), 0, 7, plat::PC_RESERVED};
  return e;
}

TEST(GdiPaletteTest, RealisedPaletteTakesTheFreeSystemEntriesInOrder) {
  Screen s(16, 16, 8);
  const auto entries = ramp(236);
  const plat::Hpalette pal = plat::create_palette(entries.data(), 236);
  ASSERT_NE(pal, 0u);
  // Selecting returns the palette held before, which on a fresh context is the stock default. It
  // is kept so it can be put back before the new one is deleted.
  const plat::Hpalette def = plat::select_palette(s.dc, pal, false);
  EXPECT_EQ(def, plat::get_stock_object(plat::DEFAULT_PALETTE));
  // 256 entries less the 20 static ones leave 236 free, so the whole palette fits. Its entry i
  // goes to system entry 10 + i, as the loop below checks.
  EXPECT_EQ(plat::realize_palette(s.dc), 236u);
  const PaletteEntry* sys = plat::display().system_palette();
  for (int i = 0; i < 236; ++i) ASSERT_EQ(plat::xrgb(sys[10 + i]), plat::xrgb(entries[i])) << i;
  EXPECT_EQ(plat::xrgb(sys[9]), 0xA6CAF0u);  // the static colours stay
  EXPECT_EQ(plat::xrgb(sys[246]), 0xFFFBF0u);

  plat::set_pixel(s.dc, 0, 0, plat::palette_index(5));
  plat::set_pixel(s.dc, 1, 0, plat::palette_rgb(200, 0, 6));
  plat::set_pixel(s.dc, 2, 0, plat::rgb(200, 0, 7));  // exact in entry 200, yet a static colour is taken
  // Three routes to a pixel. Palette index 5 goes to system entry 15. palette_rgb finds the
  // nearest entry of the selected palette, 200, which is system entry 210. Plain rgb looks at the
  // static colours alone and gets red, 249.
  EXPECT_EQ(s.at(0, 0), 15);
  EXPECT_EQ(s.at(1, 0), 210);
  EXPECT_EQ(s.at(2, 0), 249);

  // Re-realising what is already there changes nothing on screen.
  plat::display().clear_dirty();
  // Makes the next realize_palette map the palette from the start again. The system entries come
  // out the same, so the display must stay clean.
  EXPECT_TRUE(plat::unrealize_object(pal));
  plat::select_palette(s.dc, pal, false);
  plat::realize_palette(s.dc);
  EXPECT_FALSE(plat::display().dirty());

  plat::select_palette(s.dc, def, false);
  EXPECT_TRUE(plat::delete_object(pal));
  // The handle of a deleted palette has no entries.
  EXPECT_EQ(plat::get_palette_entries(pal, 0, 1, nullptr), 0u);
}

TEST(GdiPaletteTest, AnimationRecoloursDrawnPixelsOnThePaletteDisplay) {
  Screen s(16, 16, 8);
  auto entries = ramp(236);
  // Has to be cleared before create_palette, which is given the entries. Pixel (0,3) is drawn with
  // this entry to show later that its colour stays.
  entries[7].flags = 0;  // not reserved: animation leaves it alone
  const plat::Hpalette pal = plat::create_palette(entries.data(), 236);
  const plat::Hpalette def = plat::select_palette(s.dc, pal, false);
  plat::realize_palette(s.dc);
  s.line(0, 2, 8, 2, plat::palette_index(5));
  plat::set_pixel(s.dc, 0, 3, plat::palette_index(7));
  plat::display().clear_dirty();

  const PaletteEntry blue[3] = {{0, 0, 255, plat::PC_RESERVED}, {1, 1, 1, 0}, {9, 9, 9, 0}};
  // Covers entries 5, 6 and 7. The first two take the new colours, while 7 keeps its old one
  // because it is not reserved.
  plat::animate_palette(pal, 5, 3, blue);
  EXPECT_TRUE(plat::display().dirty());
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(s.at(x, 2), 15);             // the pixels still hold the same index...
    EXPECT_EQ(s.rgb_at(x, 2), 0x0000FFu);  // ...which now shows the new colour
  }
  EXPECT_EQ(s.rgb_at(0, 3), plat::xrgb(entries[7]));
  PaletteEntry got[3];
  ASSERT_EQ(plat::get_palette_entries(pal, 5, 3, got), 3u);
  EXPECT_EQ(plat::xrgb(got[0]), 0x0000FFu);
  EXPECT_EQ(got[0].flags, plat::PC_RESERVED);
  EXPECT_EQ(plat::xrgb(got[1]), 0x010101u);
  EXPECT_EQ(plat::xrgb(got[2]), plat::xrgb(entries[7]));

  // Entries past the end are ignored.
  plat::animate_palette(pal, 235, 5, blue);
  // Only entry 235 exists of the five asked for, so one is returned, and it has taken the first of
  // the new colours.
  ASSERT_EQ(plat::get_palette_entries(pal, 235, 5, got), 1u);
  EXPECT_EQ(plat::xrgb(got[0]), 0x0000FFu);

  plat::select_palette(s.dc, def, false);
  plat::delete_object(pal);
}

TEST(GdiPaletteTest, AnimationOnTrueColourChangesOnlyLaterDrawing) {
  Screen s(16, 16, 24);
  // All 256 entries can be used here: true colour keeps no entries back for static colours.
  const auto entries = ramp(256);
  const plat::Hpalette pal = plat::create_palette(entries.data(), 256);
  const plat::Hpalette def = plat::select_palette(s.dc, pal, false);
  plat::realize_palette(s.dc);
  s.line(0, 0, 4, 0, plat::palette_index(200));
  EXPECT_EQ(s.rgb_at(0, 0), 0xC80007u);
  plat::display().clear_dirty();

  const PaletteEntry green{0, 255, 0, plat::PC_RESERVED};
  plat::animate_palette(pal, 200, 1, &green);
  // The stored pixels are colours, not indexes, so a palette step has nothing to repaint. Entry
  // 200 was 200, 0, 7, or 0xC80007, and the line drawn with it keeps that; only the second line is
  // green.
  EXPECT_FALSE(plat::display().dirty());
  EXPECT_EQ(s.rgb_at(0, 0), 0xC80007u);
  s.line(0, 1, 4, 1, plat::palette_index(200));
  EXPECT_EQ(s.rgb_at(0, 1), 0x00FF00u);

  plat::select_palette(s.dc, def, false);
  plat::delete_object(pal);
}

// A presenter that draws the logged lines and rectangles itself and puts
// the changed parts of the picture over them shows the picture, after any
// mix of lines (some off the screen), pixels, fills, palette steps, pixels
// put into the picture alone and more drawing than the log holds, at
// either depth. What is logged is not also marked changed.
TEST(GdiLogTest, DrawingTheLogThenTheChangesShowsThePicture) {
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    Screen s(37, 29, bits);
    Display& d = plat::display();
    auto entries = ramp(236);
    const plat::Hpalette pal = plat::create_palette(entries.data(), 236);
    const plat::Hpalette def = plat::select_palette(s.dc, pal, false);
    plat::realize_palette(s.dc);
    // Drawn before logging starts, so it belongs to the starting picture that the presenter copies
    // next.
    s.line(0, 0, 36, 28, plat::palette_index(3));
    std::vector<std::uint32_t> shown(37 * 29);
    // The presenter's own copy. It has to match the picture before the marks are cleared and
    // logging starts, since from then on only the differences reach it.
    d.to_xrgb(shown.data(), 37);
    d.clear_dirty();
    d.set_logging(true);
    const auto present_and_compare = [&](const char* step) {
      SCOPED_TRACE(step);
      std::uint32_t table[256];
      // The colours are read at the time of presenting. On the palette display a logged run holds
      // an index, so one drawn before a palette step is shown in the colour that index has now.
      d.xrgb_table(table);
      for (const plat::DrawnRun& run : d.drawn()) {
        const std::uint32_t colour = bits == 24 ? run.pixel : table[run.pixel];
        // A count of 0 stands for a filled rectangle with a width and height; otherwise the run is
        // a line whose pixels for_each_pixel steps through. A single loop for both kinds would
        // draw nothing for a fill.
        if (run.count == 0) {
          for (int y = run.y; y < run.y + run.height; ++y)
            for (int x = run.x; x < run.x + run.width; ++x) shown[std::size_t(y) * 37 + x] = colour;
        } else {
          plat::for_each_pixel(run, [&](std::int64_t x, std::int64_t y) {
            // A logged line may start or end off the screen, but the pixels it yields must be on
            // it, as the write below has no other guard.
            ASSERT_TRUE(x >= 0 && x < 37 && y >= 0 && y < 29) << x << "," << y;
            shown[std::size_t(y) * 37 + std::size_t(x)] = colour;
          });
        }
      }
      std::vector<plat::Rect> rects;
      d.changes().rects(&rects);
      // Comes after the log. These parts are copied from the finished picture, so they put right
      // whatever the runs drew there.
      for (const plat::Rect& r : rects) d.to_xrgb(r, shown.data() + r.top * 37 + r.left, 37);
      // Log and marks have both been used by now; the next step starts from a clean display.
      d.clear_dirty();
      std::vector<std::uint32_t> want(shown.size());
      d.to_xrgb(want.data(), 37);
      EXPECT_EQ(shown, want);
    };

    s.line(-40, 3, 80, 20, plat::palette_index(9));
    // Enters from above the screen and leaves below it, so the log has to take account of the
    // clipping at both ends.
    s.line(36, -5, 2, 60, plat::palette_index(10));
    s.line(5, 5, 30, 6, plat::palette_index(10));
    plat::set_pixel(s.dc, 36, 28, plat::palette_index(11));
    const plat::Hbrush brush = plat::create_solid_brush(plat::palette_index(12));
    plat::fill_rect(s.dc, plat::Rect{30, 1, 90, 6}, brush);
    plat::delete_object(brush);
    // Three lines, one pixel and one fill, a single run for each. The empty list of changes below
    // shows that drawing is recorded in one place, not two.
    EXPECT_EQ(d.drawn().size(), 5u);
    std::vector<plat::Rect> rects;
    d.changes().rects(&rects);
    EXPECT_TRUE(rects.empty());
    present_and_compare("drawn");

    PaletteEntry turned[3];
    for (PaletteEntry& e : turned) e = {200, 10, 90, plat::PC_RESERVED};
    // Entries 9 and 10 colour lines already presented. At 8 bits those pixels must change without
    // being drawn again; at 24 bits they must not change at all. The line that follows uses entry
    // 9 in its new colour.
    plat::animate_palette(pal, 9, 2, turned);
    s.line(0, 20, 36, 20, plat::palette_index(9));
    // Entry 3 coloured the line drawn before logging began, so this step reaches pixels that were
    // never in the log.
    plat::animate_palette(pal, 3, 1, turned + 2);
    present_and_compare("palette steps");

    // Row 5, column 6: offset 5 * 37 + 6 = 191.
    const std::size_t at = 5 * 37 + 6;
    if (bits == 24)
      d.rgb_pixels()[at] = 0x123456;
    else
      d.index_pixels()[at] = 250;
    // The display does not see writes made straight into its pixels, so the writer has to mark
    // them. The line over the spot is logged, and copying the marked part from the picture
    // afterwards shows the line there as well.
    d.mark_dirty(plat::Rect{6, 5, 7, 6});
    s.line(0, 5, 36, 5, plat::palette_index(20));
    present_and_compare("a pixel put into the picture alone, and a line over it");

    // Ten pixels more than the log can take, walking along the rows and wrapping at the bottom.
    // What no longer fits must reach the presenter as changed parts, or the comparison fails.
    for (std::size_t i = 0; i < Display::log_capacity + 10; ++i)
      plat::set_pixel(s.dc, int(i % 37), int(i / 37 % 29), plat::palette_index(int(30 + i % 50)));
    EXPECT_LE(d.drawn().size(), Display::log_capacity);
    present_and_compare("more than the log holds");

    s.line(0, 0, 10, 10, plat::palette_index(40));
    // Turning logging off throws away a run nobody has presented, so the whole screen is marked
    // changed to make up for it.
    d.set_logging(false);
    EXPECT_TRUE(d.drawn().empty());
    EXPECT_TRUE(d.changes().all()) << "the log's window lacks what it held";
    d.set_logging(true);
    // A new size also ends logging; a presenter has to turn it on again.
    d.resize(20, 20);
    EXPECT_FALSE(d.logging());
    plat::select_palette(s.dc, def, false);
    plat::delete_object(pal);
  }
}

TEST(GdiFillTest, FillsTheClippedRectangleWithTheBrush) {
  Screen s(8, 6, 8);
  const plat::Hbrush red = plat::create_solid_brush(plat::rgb(255, 0, 0));
  // Right and bottom are left out and the far corner is clipped to the 8x6 screen, which leaves
  // columns 6 and 7 of rows 4 and 5.
  EXPECT_EQ(plat::fill_rect(s.dc, plat::Rect{6, 4, 30000, 30000}, red), 1);
  EXPECT_EQ(s.lit(), (Pixels{{6, 4}, {7, 4}, {6, 5}, {7, 5}}));
  EXPECT_EQ(s.at(7, 5), 249);
  EXPECT_EQ(plat::fill_rect(s.dc, plat::Rect{-30000, -30000, 1, 1}, red), 1);
  EXPECT_EQ(s.at(0, 0), 249);
  // The second fill reaches only (0,0), so four pixels become five.
  EXPECT_EQ(s.lit().size(), 5u);
  plat::fill_rect(s.dc, plat::Rect{5, 5, 2, 2}, red);  // inside out: nothing
  // The null brush paints nothing, so the count stays at five.
  plat::fill_rect(s.dc, plat::Rect{0, 0, 8, 6}, plat::get_stock_object(plat::NULL_BRUSH));
  EXPECT_EQ(s.lit().size(), 5u);
  plat::fill_rect(s.dc, plat::Rect{0, 0, 8, 6}, plat::get_stock_object(plat::WHITE_BRUSH));
  EXPECT_EQ(s.lit().size(), 48u);
  EXPECT_EQ(s.at(3, 3), 255);
  // Unlike the null brush, brush 0 names no object and the call fails.
  EXPECT_EQ(plat::fill_rect(s.dc, plat::Rect{0, 0, 8, 6}, 0), 0);
  plat::delete_object(red);
}

TEST(GdiObjectTest, SelectionReturnsThePreviousObjectOfItsKind) {
  Screen s(4, 4, 8);
  const plat::Hpen a = plat::create_pen(plat::PS_SOLID, 1, 0);
  const plat::Hpen b = plat::create_pen(plat::PS_SOLID, 0, 0);
  const plat::Hbrush br = plat::create_solid_brush(0);
  EXPECT_EQ(plat::select_object(s.dc, a), plat::get_stock_object(plat::BLACK_PEN));
  // Pens and brushes have separate places: selecting a brush returns the brush held before, not
  // pen a. A palette cannot be selected this way and gives 0, leaving the rest as it was.
  EXPECT_EQ(plat::select_object(s.dc, br), plat::get_stock_object(plat::WHITE_BRUSH));
  EXPECT_EQ(plat::select_object(s.dc, b), a);
  EXPECT_EQ(plat::select_object(s.dc, plat::get_stock_object(plat::DEFAULT_PALETTE)), 0u);
  EXPECT_EQ(plat::select_object(s.dc, 0), 0u);
  EXPECT_EQ(plat::select_object(0, a), 0u);

  EXPECT_FALSE(plat::delete_object(b)) << "still selected";
  plat::select_object(s.dc, a);
  EXPECT_TRUE(plat::delete_object(b));
  EXPECT_FALSE(plat::delete_object(b)) << "already gone";
  EXPECT_EQ(plat::select_object(s.dc, b), 0u) << "a deleted handle names nothing";
  const plat::Hpen c = plat::create_pen(plat::PS_SOLID, 1, 0);  // may reuse b's slot
  // Even in a reused slot the new pen must get another handle. Otherwise the old handle b would
  // name c, and the deletion below would remove the wrong object.
  EXPECT_NE(c, b);
  EXPECT_FALSE(plat::delete_object(b));

  // Stock objects and 0 survive deletion.
  plat::select_object(s.dc, plat::get_stock_object(plat::BLACK_PEN));
  plat::select_object(s.dc, plat::get_stock_object(plat::WHITE_BRUSH));
  plat::delete_object(plat::get_stock_object(plat::WHITE_BRUSH));
  EXPECT_FALSE(plat::delete_object(0));
  // The return value of deleting a stock object is not checked; that the brush still paints is.
  plat::fill_rect(s.dc, plat::Rect{0, 0, 1, 1}, plat::get_stock_object(plat::WHITE_BRUSH));
  EXPECT_EQ(s.at(0, 0), 255);
  for (plat::Handle h : {a, br, c}) EXPECT_TRUE(plat::delete_object(h));
  EXPECT_EQ(plat::get_stock_object(9), 0u);
  EXPECT_EQ(plat::get_stock_object(-1), 0u);
}

TEST(GdiObjectTest, NullPenDrawsNothingButMoves) {
  Screen s(8, 8, 8);
  plat::select_object(s.dc, plat::get_stock_object(plat::NULL_PEN));
  plat::move_to(s.dc, 0, 0);
  plat::line_to(s.dc, 5, 0);
  // The null pen drew nothing, but its line moved the position to (5,0). The white line starts
  // there and leaves out its end, (5,2).
  plat::select_object(s.dc, plat::get_stock_object(plat::WHITE_PEN));
  plat::line_to(s.dc, 5, 2);
  EXPECT_EQ(s.lit(), (Pixels{{5, 0}, {5, 1}}));
}

TEST(GdiObjectTest, ContextsAreReleasedOnceAndStartFromDefaults) {
  plat::display().reset({4, 4, 8});
  const Hdc dc = plat::get_dc(0);
  ASSERT_NE(dc, 0u);
  // Changes the context before it is released, to see below that a new one starts with the black
  // pen and not this one.
  plat::select_object(dc, plat::get_stock_object(plat::WHITE_PEN));
  EXPECT_EQ(plat::release_dc(0, dc), 1);
  EXPECT_EQ(plat::release_dc(0, dc), 0);
  EXPECT_FALSE(plat::line_to(dc, 1, 1));
  const Hdc again = plat::get_dc(0);
  // The old handle must stay invalid, so a new context does not get the same value even right
  // after the release.
  EXPECT_NE(again, dc);
  EXPECT_EQ(plat::select_object(again, plat::get_stock_object(plat::WHITE_PEN)),
            plat::get_stock_object(plat::BLACK_PEN));
  EXPECT_TRUE(plat::delete_dc(again));
  EXPECT_FALSE(plat::delete_dc(again));
}

TEST(GdiObjectTest, PenPerLineLeavesTheHeapAloneOnceWarm) {
  Screen s(64, 64, 8);
  const auto entries = ramp(236);
  const plat::Hpalette pal = plat::create_palette(entries.data(), 236);
  const plat::Hpalette def = plat::select_palette(s.dc, pal, false);
  plat::realize_palette(s.dc);
  // The tables may grow here, before counting starts. After that, pens made and deleted for each
  // line have to reuse the room.
  for (int i = 0; i < 8; ++i) s.line(0, i, 60, 40 - i, plat::palette_index(i));  // warm the tables
  allocations = 0;
  counting = true;
  for (int i = 0; i < 1000; ++i) {
    // Starts from x = -100 to 199 and ends from y = -49 to 200, so the clipping is measured too,
    // not just drawing inside the screen.
    s.line(-100 + i % 300, i % 70 - 3, 50 + i % 17, 200 - i % 250, plat::palette_index(i % 236));
    plat::set_pixel(s.dc, i % 64, i % 61, plat::palette_index(i % 236));
    plat::animate_palette(pal, unsigned(i % 236), 1, &entries[(i + 1) % 236]);
  }
  // Turned off before the check, as the test framework may allocate while it reports a result.
  counting = false;
  EXPECT_EQ(allocations, 0);
  plat::select_palette(s.dc, def, false);
  plat::delete_object(pal);
}

// Windows need a backend for their messages; nothing here waits or presents.
class QuietBackend : public plat::Backend {
 public:
  std::uint64_t now_us() override { return 0; }
  void pump() override {}
  void wait(std::uint64_t) override {}
  void present() override {}
  int message_box(const char*, const char*, unsigned) override { return plat::IDOK; }
  bool headless() const override { return true; }
};

TEST(GdiWindowTest, WindowContextsDrawOnlyInTheClientArea) {
  // Set before the window is made and taken away only after both windows are destroyed, because
  // windows send messages through it.
  plat::set_backend(std::make_unique<QuietBackend>());
  plat::display().reset({16, 16, 8});
  plat::WndClass cls;
  cls.proc = plat::def_window_proc;
  cls.class_name = "GdiTestWindow";
  plat::register_class(cls);  // a second run finds it there
  // A window of 6 by 5 at (4,4): on the screen it covers columns 4 to 9 and rows 4 to 8.
  const plat::Hwnd w =
      plat::create_window_ex(0, "GdiTestWindow", "", plat::WS_POPUP, 4, 4, 6, 5, 0, 0, 0, nullptr);
  ASSERT_NE(w, 0u);
  const Hdc dc = plat::get_dc(w);
  ASSERT_NE(dc, 0u);
  const plat::Hgdiobj old = plat::select_object(dc, plat::get_stock_object(plat::WHITE_PEN));
  plat::move_to(dc, -30000, 0);
  plat::line_to(dc, 30000, 0);
  plat::select_object(dc, old);
  // The last client row: (0,4) in the window is (4,8) on the screen. Column 6 on the next line is
  // the first one outside.
  EXPECT_EQ(plat::set_pixel(dc, 0, 4, plat::rgb(255, 255, 255)), plat::rgb(255, 255, 255));
  EXPECT_EQ(plat::set_pixel(dc, 6, 0, plat::rgb(255, 255, 255)), plat::CLR_INVALID);
  EXPECT_EQ(plat::get_pixel(dc, 1, 0), plat::rgb(255, 255, 255));
  // A context must be given back under the window it came from. The refusal leaves it alive, so
  // the right call still succeeds.
  EXPECT_EQ(plat::release_dc(0, dc), 0) << "not the screen's";
  EXPECT_EQ(plat::release_dc(w, dc), 1);
  Pixels want;
  // The long line has been cut to the six columns of the client area, on screen row 4.
  for (int x = 4; x < 10; ++x) want.emplace_back(x, 4);
  want.emplace_back(4, 8);
  Pixels got;
  const Display& d = plat::display();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (d.index_pixels()[y * 16 + x]) got.emplace_back(x, y);
  EXPECT_EQ(got, want);

  // Painting goes through the same kind of context.
  plat::PaintStruct ps;
  const Hdc paint = plat::begin_paint(w, &ps);
  ASSERT_NE(paint, 0u);
  // The rectangle reaches far out on every side, so the paint context has to clip it to 6 * 5 = 30
  // pixels. It also covers the white pixels drawn earlier, which the count of white further down
  // depends on.
  plat::fill_rect(paint, plat::Rect{-100, -100, 100, 100}, plat::get_stock_object(plat::GRAY_BRUSH));
  plat::end_paint(w, &ps);
  EXPECT_FALSE(plat::line_to(paint, 1, 1)) << "ended with the paint";
  int grey = 0;
  for (int i = 0; i < 16 * 16; ++i) grey += d.index_pixels()[i] == 248;
  EXPECT_EQ(grey, 6 * 5);
  // One pixel left of the window, and on the next line one pixel below it.
  EXPECT_EQ(d.index_pixels()[4 * 16 + 3], 0);
  EXPECT_EQ(d.index_pixels()[9 * 16 + 4], 0);

  // A window beyond the screen's edge gets a context that draws nothing.
  const plat::Hwnd off =
      plat::create_window_ex(0, "GdiTestWindow", "", plat::WS_POPUP, 20, 3, 6, 5, 0, 0, 0, nullptr);
  const Hdc off_dc = plat::get_dc(off);
  ASSERT_NE(off_dc, 0u);
  // The fill succeeds although nothing is visible: an empty clip area is not an error.
  EXPECT_EQ(
      plat::fill_rect(off_dc, plat::Rect{-100, -100, 100, 100}, plat::get_stock_object(plat::WHITE_BRUSH)),
      1);
  plat::select_object(off_dc, plat::get_stock_object(plat::WHITE_PEN));
  plat::move_to(off_dc, -30, 0);
  // Taken from column 20, this would cross the screen from -10 to 49 on row 3, so only the
  // clipping to the window keeps it from showing.
  plat::line_to(off_dc, 30, 0);
  plat::release_dc(off, off_dc);
  int white = 0;
  for (int i = 0; i < 16 * 16; ++i) white += d.index_pixels()[i] == 255;
  EXPECT_EQ(white, 0);

  plat::destroy_window(off);
  plat::destroy_window(w);
  // The handle of a destroyed window gives no context, unlike 0, which means the screen.
  EXPECT_EQ(plat::get_dc(w), 0u) << "no window, no context";
  plat::set_backend(nullptr);
}

}  // namespace
