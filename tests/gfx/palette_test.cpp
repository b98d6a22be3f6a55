// The palette's display modes, its colour bands, cycling and restoring.
#include "gfx/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "gfx/rand.h"
#include "gfx_fixture.h"
#include "platform/gdi.h"
#include "platform/user.h"

namespace {

using gfx_test::GfxTest;
using gfx_test::same_rgb;

// A display depth and command line, with the mode the palette must take from them. All the
// expected values are members of the palette except true_colour, which is compared with a global.
struct ModeCase {
  int bits;
  const char* cmd;
  int use_palette;
  int palette_device;
  int num_colours;
  int true_colour;
  bool has_handle;
};

TEST_F(GfxTest, DisplayKindAndOptionDecideTheMode) {
  const ModeCase cases[] = {
      {8, "/s", 1, 1, 236, 0, true},     {8, "/s -p", 0, 0, 256, 0, false},
      {8, "/s-px", 0, 0, 256, 0, false},  // matched anywhere, like every option
      {8, "/s -P", 1, 1, 236, 0, true},   // and case-sensitive
      {24, "/s", 1, 0, 256, 1, true},    {24, "/s -p", 1, 0, 256, 1, true},
      {4, "/s", 0, 0, 16, 0, false},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, \"" << c.cmd << "\"");
    Palette& p = make_palette(c.bits, c.cmd);
    EXPECT_EQ(p.use_palette, c.use_palette);
    // use_palette and palette_device are separate: a 24-bit display keeps a logical palette
    // although the device itself has none, so there the first is 1 and the second 0.
    EXPECT_EQ(p.palette_device, c.palette_device);
    EXPECT_EQ(p.num_colours, c.num_colours);
    EXPECT_EQ(true_colour, c.true_colour);
    EXPECT_EQ(p.handle != 0, c.has_handle);
    EXPECT_EQ(p.bits_pixel, c.bits);
    EXPECT_EQ(p.entries->count, c.num_colours);
    EXPECT_EQ(p.building, 0);
    if (c.use_palette) {
      EXPECT_EQ(p.colours.count, c.num_colours);
      EXPECT_GE(p.band_count, 1);
    } else {
      EXPECT_EQ(p.colours.count, 1);  // RGB mode never touches the colours
      EXPECT_EQ(p.band_count, 0);
      EXPECT_EQ(p.gen_seed, 0);
    }
  }
}

// The draws from app.rand are part of what the seeds in the trace identify.
TEST_F(GfxTest, ConstructionDrawsFromAppRandInItsOrder) {
  {
    Palette& p = make_palette(8, "/s", 7);
    // A second generator with the same seed replays the draws, so a draw that is added, dropped or
    // moved shows up as a mismatch.
    Rand ref(7);
    ref.uniform();  // the usage test
    std::int16_t skews[3];
    for (std::int16_t& s : skews) {
      // The product is cut to 0..3, which gives -2..1, and zero is then replaced by 1. A draw of
      // 0.6 gives 2.4, then 2, then 0, and ends as 1.
      s = std::int16_t(int(ref.uniform() * 4.0) - 2);
      if (s == 0) s = 1;
    }
    // The generation seed is the fifth draw, after the usage test and the three skews.
    EXPECT_EQ(p.gen_seed, ref.next());
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p.skew[c], skews[c]) << c;
    // Equal next values show that both generators stand at the same place in the sequence.
    EXPECT_EQ(app.rand.next(), ref.next()) << "band mode draws nothing else from app.rand";
  }
  {
    // True colour takes no usage draw.
    Palette& p = make_palette(24, "/s", 7);
    Rand ref(7);
    // These three draws are the skews, which makes the generation seed the fourth draw here.
    for (int i = 0; i < 3; ++i) ref.uniform();
    EXPECT_EQ(p.gen_seed, ref.next());
  }
  {
    // With "-p" the usage value is still drawn, then the skews and the RGB
    // mode's own draw; for that seed u >= 0.25, so nothing more.
    std::int32_t seed = 0;
    // Searches for a seed whose fifth draw is at least 0.25. Below that, further values would be
    // drawn for the entries and the count of five used below would not hold.
    for (std::int32_t s = 1;; ++s) {
      Rand probe(s);
      for (int i = 0; i < 4; ++i) probe.uniform();
      if (probe.uniform() >= 0.25) {
        seed = s;
        break;
      }
    }
    make_palette(8, "/s -p", seed);
    Rand ref(seed);
    for (int i = 0; i < 5; ++i) ref.uniform();
    EXPECT_EQ(app.rand.next(), ref.next());
  }
}

TEST_F(GfxTest, FirstGenerationDependsOnlyOnTheSeed) {
  auto snapshot = [&](std::int32_t seed) {
    Palette& p = make_palette(8, "/s", seed);
    std::vector<std::uint32_t> v;
    // Takes the stored colour values rather than colour_at(), which on this display returns entry
    // numbers and would be equal for any two seeds.
    for (int i = 0; i < p.num_colours; ++i) v.push_back(p.colours[i]);
    return v;
  };
  EXPECT_EQ(snapshot(1234), snapshot(1234));
  EXPECT_NE(snapshot(1234), snapshot(1235));
}

// Entries a..b are the blend from entry a to entry b, truncated toward zero.
bool is_blend(const Palette& p, int a, int b) {
  const plat::PaletteEntry& f = p.entry(a);
  const plat::PaletteEntry& t = p.entry(b);
  // b must be greater than a, since steps is a divisor below. The product is formed before the
  // division: from 10 to 20 in three steps gives 10, 13, 16, 20, and from 20 to 10 gives 20, 17,
  // 14, 10.
  int steps = b - a;
  for (int j = 0; j <= steps; ++j) {
    const plat::PaletteEntry& e = p.entry(a + j);
    if (e.red != f.red + (t.red - f.red) * j / steps) return false;
    if (e.green != f.green + (t.green - f.green) * j / steps) return false;
    if (e.blue != f.blue + (t.blue - f.blue) * j / steps) return false;
  }
  return true;
}

bool is_black(const plat::PaletteEntry& e) { return e.red == 0 && e.green == 0 && e.blue == 0; }

// Whether the entries split into `bands` blends of at least two entries,
// each starting on the last entry of the one before; with `stripes` the
// first band and every second one after it end in black.
bool splits_into_bands(const Palette& p, int bands, bool stripes) {
  const int n = p.num_colours;
  // Two neighbouring entries always form a blend, and part of a longer blend may pass as one too,
  // so the band limits cannot be read off the colours directly. All pairs are tested once here and
  // the search below tries the possible splits.
  std::vector<std::vector<char>> blend(n, std::vector<char>(n, 0));
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) blend[a][b] = is_blend(p, a, b);
  // reach[k][i]: k bands can end exactly at entry i.
  std::vector<std::vector<char>> reach(bands + 1, std::vector<char>(n, 0));
  // The search starts at entry 0 with no band used.
  reach[0][0] = 1;
  for (int k = 0; k < bands; ++k) {
    for (int a = 0; a < n; ++a) {
      if (!reach[k][a]) continue;
      // The next band starts on entry a, where the last one ended, and ends at least one entry
      // later, so it has two entries or more.
      for (int b = a + 1; b < n; ++b) {
        if (!blend[a][b]) continue;
        // k counts the bands already placed, so this one is number k + 1; the first, third, fifth
        // and so on must end in black.
        if (stripes && (k + 1) % 2 == 1 && !is_black(p.entry(b))) continue;
        reach[k + 1][b] = 1;
      }
    }
  }
  // True when exactly the given number of bands can end on the last entry; fewer or more bands do
  // not count.
  return reach[bands][n - 1];
}

TEST_F(GfxTest, BandsOnAPaletteDeviceAreContinuousBlendsFromEdgeToEdge) {
  Palette& p = make_palette(8, "/s", 1);
  int striped = 0;
  for (std::int32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    app.rand.set_seed(seed);
    p.generate();
    const int n = p.num_colours;
    ASSERT_EQ(n, 236);
    // A palette device always blends smoothly; stripes follow from the
    // second draw of the generation's own generator.
    Rand r(p.gen_seed);
    // Skips the first draw, the choice of smooth blending, which a palette device makes without
    // letting the value matter.
    r.uniform();
    bool stripes = r.uniform() < 0.25;
    striped += stripes;

    EXPECT_TRUE(same_rgb(p.entry(0), p.entry(n - 1))) << "both ends carry the edge colour";
    if (stripes) {
      EXPECT_TRUE(is_black(p.entry(0)));
      EXPECT_TRUE(is_black(p.entry(n - 1)));
    }
    // Neighbouring bands share an entry, so b bands need at least b + 1 entries: 236 entries hold
    // at most 235 bands.
    EXPECT_LE(p.band_count, n - 1) << "every band is at least two entries long";
    EXPECT_TRUE(splits_into_bands(p, p.band_count, stripes)) << "band_count " << p.band_count;
    for (int i = 0; i < n; ++i) {
      const plat::PaletteEntry& e = p.entry(i);
      ASSERT_EQ(e.flags, plat::PC_RESERVED) << i;
      // On a palette device the stored colours carry the palette-relative flag that palette_rgb
      // adds.
      ASSERT_EQ(p.colours[i], plat::palette_rgb(e.red, e.green, e.blue)) << i;
    }
  }
  // Ensures that the checks for stripes above were reached for some seed.
  EXPECT_GT(striped, 0) << "the seeds should include striped palettes";
}

// The band generation written out draw by draw, as the seeds in the trace
// expect it: any change to the order or number of draws changes the colours.
struct Model {
  std::vector<plat::PaletteEntry> entries;
  std::int32_t bands = 0;
};

Model model_bands(std::int32_t seed, int n, bool palette_device, const std::int16_t skew[3]) {
  Rand r(seed);
  struct C {
    int r, g, b;
  };
  // Takes three picks, red, green and then blue; separate statements make the order plain.
  auto random_colour = [&] {
    C c;
    c.r = r.pick(256, skew[0]);
    c.g = r.pick(256, skew[1]);
    c.b = r.pick(256, skew[2]);
    return c;
  };
  auto is_black = [](C c) { return c.r == 0 && c.g == 0 && c.b == 0; };
  // On a palette device the limit of 1.0 makes blending smooth whatever is drawn, but the value is
  // still drawn so that the later ones keep their places.
  bool smooth = r.uniform() < (palette_device ? 1.0 : 0.5);
  bool stripes = false;
  // Without smooth blending this value is not drawn at all, so the whole sequence after it moves
  // up by one.
  if (smooth) stripes = r.uniform() < (palette_device ? 0.25 : 0.2);
  // The value goes unused, yet leaving out the draw would shift all that follow.
  r.next();
  int min_len, max_len;
  // Both lengths are drawn again until they fit together, at a cost of two picks a round. The
  // added 2 keeps a band from being shorter than two entries.
  do {
    min_len = r.pick(std::uint16_t(n), 4) + 2;
    max_len = r.pick(std::uint16_t(n), 2) + 2;
  } while (max_len < min_len);
  C edge{0, 0, 0};
  if (!stripes) {
    // Three times in four the edge stays black and costs a single draw; otherwise three picks
    // follow. Striped palettes draw nothing here and keep a black edge.
    if (!(r.uniform() < 0.75)) edge = random_colour();
  }
  Model m;
  m.entries.resize(n);
  C to = edge;
  int i = 0;
  while (i < n) {
    // Goes back one entry so that the band starts on the last entry of the one before. In a smooth
    // palette it writes the same colour there again; otherwise the new start colour replaces it.
    if (i > 0) i = i - 1;
    int len = int(r.uniform() * max_len) + 1;
    // The minimum is at least 2, so the position still gains an entry after the step back and the
    // loop ends.
    len = std::max(len, min_len);
    // This limit comes after the minimum, because fewer entries than the minimum may be left and
    // the band must not run past the end.
    len = std::min(len, n - i);
    // After three bands, one that would leave too short a rest takes the rest as well. With n =
    // 236, a minimum of 10 and a band of 30 from entry 200, the end at 230 lies past 226, so the
    // length becomes 36.
    if (i + len > n - min_len && m.bands > 2) len = n - i;
    C from = to;
    m.bands += 1;
    bool white = false;
    // The draw is made solely for a first band that starts in black and does not reach the end.
    if (i + len != n && i == 0 && is_black(from)) white = int(r.uniform() * 2.0) != 0;
    if (i + len == n) {
      // The last band returns to the edge colour without a draw, which gives a smooth palette the
      // same colour at both ends.
      to = edge;
    } else if (white) {
      to = C{255, 255, 255};
    } else {
      to = random_colour();
      // The start colour is drawn after the end colour; exchanging the two lines would exchange
      // the colours.
      if (!smooth) from = random_colour();
    }
    // Comes after the choice above, so a random colour that is replaced by black has still used up
    // its three picks. The count already includes this band, which makes the first one odd.
    if (stripes && m.bands % 2 == 1) to = C{0, 0, 0};
    // A band of n entries takes n - 1 steps; the lower limit keeps the divisor from being zero.
    int steps = std::max(len - 1, 1);
    // i moves along with j and ends one past the band, which is why the next band steps back.
    for (int j = 0; j < len; ++j, ++i) {
      m.entries[i] = {std::uint8_t(from.r + (to.r - from.r) * j / steps),
                      std::uint8_t(from.g + (to.g - from.g) * j / steps),
                      std::uint8_t(from.b + (to.b - from.b) * j / steps), plat::PC_RESERVED};
    }
  }
  return m;
}

TEST_F(GfxTest, BandModeDrawsInItsFixedOrder) {
  for (int bits : {8, 24}) {
    Palette& p = make_palette(bits, "/s", 1);
    for (std::int32_t seed = 1; seed <= 200; ++seed) {
      SCOPED_TRACE(testing::Message() << bits << " bits, seed " << seed);
      app.rand.set_seed(seed);
      p.generate();
      // The seed and the skews are read after generate(), so that they belong to the generation
      // being compared.
      Model m = model_bands(p.gen_seed, p.num_colours, bits == 8, p.skew);
      ASSERT_EQ(p.band_count, m.bands);
      for (int i = 0; i < p.num_colours; ++i) {
        ASSERT_TRUE(same_rgb(p.entry(i), m.entries[i]) && p.entry(i).flags == m.entries[i].flags) << i;
      }
    }
  }
}

TEST_F(GfxTest, TrueColourBandsEndOnTheEdgeColourAndCarryNoFlag) {
  Palette& p = make_palette(24, "/s", 1);
  for (std::int32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    app.rand.set_seed(seed);
    p.generate();
    Rand r(p.gen_seed);
    bool smooth = r.uniform() < 0.5;
    // The second value is drawn only when the first chose smooth blending, as in the generation
    // itself.
    bool stripes = smooth && r.uniform() < 0.2;
    // Without smooth blending neighbouring bands need not meet in one colour, so neither the ends
    // nor the split can be checked.
    if (smooth) {
      EXPECT_TRUE(same_rgb(p.entry(0), p.entry(255)));
      EXPECT_TRUE(splits_into_bands(p, p.band_count, stripes));
    }
    for (int i = 0; i < 256; ++i) {
      const plat::PaletteEntry& e = p.entry(i);
      ASSERT_EQ(p.colours[i], plat::rgb(e.red, e.green, e.blue)) << i;
    }
  }
}

TEST_F(GfxTest, EightBitScreenShowsTheFirstGenerationBetweenTheReservedEntries) {
  Palette& p = make_palette(8, "/s", 99);
  const int n = p.num_colours;
  plat::Hdc hdc = plat::get_dc(0);
  // The palette has to be selected and then realised before its entries appear in the system
  // palette.
  plat::select_palette(hdc, p.handle, false);
  plat::realize_palette(hdc);
  const plat::PaletteEntry* sys = plat::display().system_palette();
  for (int i = 0; i < n; ++i) ASSERT_TRUE(same_rgb(sys[10 + i], p.entry(i))) << i;

  // A pixel drawn with entry 3 takes the colour of whatever entry 3 holds.
  plat::set_pixel(hdc, 1, 1, p.colour_at(3));
  // Pixels are stored row by row, so (1, 1) on the 32-pixel-wide display is at 32 + 1 = 33.
  std::uint8_t index = plat::display().index_pixels()[1 * plat::display().width() + 1];
  EXPECT_EQ(index, 10 + 3);
  p.rotate(1, Range(0, std::int16_t(n - 1)));
  // The pixel keeps its index while the system entry behind it changes, so the picture changes
  // colour without being redrawn.
  EXPECT_TRUE(same_rgb(sys[index], p.entry(3)));
  p.set_entry(3, Colour(plat::palette_rgb(1, 2, 3)), true);
  EXPECT_TRUE(same_rgb(sys[index], {1, 2, 3, 0}));
  plat::release_dc(0, hdc);
}

TEST_F(GfxTest, WithoutPaletteTheColoursComeFromTheSystemPalette) {
  for (std::int32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    Palette& p = make_palette(8, "/s -p", seed);
    const plat::PaletteEntry* sys = plat::display().system_palette();
    const int n = plat::display().system_palette_count();
    ASSERT_EQ(p.num_colours, n);
    Rand ref(seed);
    // Passes over the usage value and the three skews; the next draw decides whether the first
    // four entries are fixed colours.
    for (int i = 0; i < 4; ++i) ref.uniform();
    bool fixed = ref.uniform() < 0.25;
    const plat::PaletteEntry fixed_colours[4] = {
        {0, 0, 0, 1}, {255, 255, 255, 1}, {128, 128, 128, 1}, {192, 192, 192, 1}};
    for (int i = 0; i < n; ++i) {
      const plat::PaletteEntry& e = p.entry(i);
      if (fixed && i < 4) {
        EXPECT_TRUE(same_rgb(e, fixed_colours[i]) && e.flags == 1) << i;
      } else if (fixed) {
        // One draw is used for each entry from 4 on, so the entries have to be visited in
        // ascending order.
        const plat::PaletteEntry& want = sys[int(ref.uniform() * n)];
        EXPECT_TRUE(same_rgb(e, want)) << i;
      } else {
        EXPECT_TRUE(same_rgb(e, sys[i])) << i;
      }
      EXPECT_EQ(p.colour_at(std::int16_t(i)), plat::rgb(e.red, e.green, e.blue));
    }
  }
}

TEST_F(GfxTest, ColourAtWrapsAroundThePalette) {
  Palette& p = make_palette(8, "/s");
  const int n = p.num_colours;
  // The remainder of a negative number is negative in C++, so n is added once: with n = 236,
  // -32768 % 236 is -200, which gives entry 36. 32767 gives 199.
  const struct {
    int i;
    int entry;
  } cases[] = {{0, 0},
               {5, 5},
               {-1, n - 1},
               {n, 0},
               {n + 2, 2},
               {-n - 1, n - 1},
               {3 * n - 4, n - 4},
               {-32768, (-32768 % n + n) % n},
               {32767, 32767 % n}};
  for (const auto& c : cases) EXPECT_EQ(p.colour_at(std::int16_t(c.i)), 0x01000000u + c.entry) << c.i;

  // Without a palette in use the position wraps the same way, at 16, but the result is the entry's
  // colour and not a flagged entry number.
  Palette& q = make_palette(4, "/s");
  const plat::PaletteEntry& last = q.entry(15);
  EXPECT_EQ(q.colour_at(-1), plat::rgb(last.red, last.green, last.blue));
  const plat::PaletteEntry& first = q.entry(0);
  EXPECT_EQ(q.colour_at(16), plat::rgb(first.red, first.green, first.blue));
}

TEST_F(GfxTest, RotateMovesEntriesWithinTheRange) {
  Palette& p = make_palette(8, "/s");
  auto label = [&](int i, std::uint8_t v) {
    // The green, blue and flag bytes follow from v, so an entry whose bytes were moved separately
    // would no longer agree with itself.
    p.entries->entry[i] = {v, std::uint8_t(v + 1), std::uint8_t(v + 2), std::uint8_t(v % 2)};
  };
  auto reds = [&](int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(p.entry(i).red);
    return v;
  };
  // Ranges include both ends. Direction 1 over 0..3 moves each entry down one place and the 10
  // from entry 0 to entry 3; entries 4 and 5 lie outside and stay.
  const struct {
    std::int16_t dir;
    Range range;
    std::vector<int> want;
  } cases[] = {
      {1, Range(0, 3), {20, 30, 40, 10, 50, 60}},
      {2, Range(0, 3), {40, 10, 20, 30, 50, 60}},
      {-1, Range(0, 3), {40, 10, 20, 30, 50, 60}},  // any direction but 1 turns upward
      {1, Range(2, 5), {10, 20, 40, 50, 60, 30}},
      {2, Range(1, 4), {10, 50, 20, 30, 40, 60}},
      {1, Range(2, 2), {10, 20, 30, 40, 50, 60}},
      {2, Range(), {10, 20, 30, 40, 50, 60}},  // empty: nothing moves
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "dir " << c.dir << " " << c.range);
    for (int i = 0; i < 6; ++i) label(i, std::uint8_t(10 * (i + 1)));
    p.rotate(c.dir, c.range);
    EXPECT_EQ(reds(6), c.want);
    for (int i = 0; i < 6; ++i) {
      const plat::PaletteEntry& e = p.entry(i);
      EXPECT_EQ(e.green, e.red + 1) << "all four bytes move together";
      EXPECT_EQ(e.flags, e.red % 2);
    }
  }

  // The whole palette wraps: N turns bring every entry back.
  for (int i = 0; i < p.num_colours; ++i) label(i, std::uint8_t(i));
  // The labels 0 to 235 are all different in a byte, so a single misplaced entry would show after
  // the full round.
  for (int k = 0; k < p.num_colours; ++k) p.rotate(1, Range(0, std::int16_t(p.num_colours - 1)));
  for (int i = 0; i < p.num_colours; ++i) ASSERT_EQ(p.entry(i).red, i);
}

TEST_F(GfxTest, RotateAnimatesTheWholePaletteEvenForOneEntry) {
  Palette& p = make_palette(8, "/s");
  plat::Hdc hdc = plat::get_dc(0);
  plat::select_palette(hdc, p.handle, false);
  plat::realize_palette(hdc);
  // Changed without animation: the screen does not show it yet.
  p.set_entry(7, Colour(plat::palette_rgb(9, 8, 7)), false);
  const plat::PaletteEntry* sys = plat::display().system_palette();
  EXPECT_FALSE(same_rgb(sys[10 + 7], {9, 8, 7, 0}));
  // A range of one entry moves nothing, but the call still sends the whole palette to the display,
  // so the pending change of entry 7 appears.
  p.rotate(1, Range(3, 3));
  EXPECT_TRUE(same_rgb(sys[10 + 7], {9, 8, 7, 0}));
  plat::release_dc(0, hdc);
}

TEST_F(GfxTest, WithoutPaletteRotateAndRestoreChangeNothing) {
  Palette& p = make_palette(8, "/s -p");
  std::vector<std::uint32_t> before;
  // In this mode colour_at() returns the colours themselves, so comparing its results compares the
  // contents of the entries.
  for (int i = 0; i < p.num_colours; ++i) before.push_back(p.colour_at(std::int16_t(i)));
  p.rotate(1, Range(0, std::int16_t(p.num_colours - 1)));
  p.restore();
  for (int i = 0; i < p.num_colours; ++i) EXPECT_EQ(p.colour_at(std::int16_t(i)), before[i]) << i;
}

TEST_F(GfxTest, SetEntryResolvesPaletteIndexesAndKeepsTheFlags) {
  Palette& p = make_palette(8, "/s");
  p.entries->entry[4] = {11, 22, 33, 1};
  p.entries->entry[5] = {0, 0, 0, 0};
  // colour_at(4) is here the entry number 0x01000004, so the colour has to be looked up before it
  // is stored. The flags of entry 5 stay 0 although entry 4 has 1.
  p.set_entry(5, Colour(p.colour_at(4)), false);
  EXPECT_TRUE(same_rgb(p.entry(5), {11, 22, 33, 0}));
  EXPECT_EQ(p.entry(5).flags, 0);
  p.set_entry(4, Colour(plat::palette_rgb(1, 2, 3)), false);
  EXPECT_TRUE(same_rgb(p.entry(4), {1, 2, 3, 0}));
  EXPECT_EQ(p.entry(4).flags, 1);
  // Out of the palette: ignored rather than written past the table.
  p.set_entry(-1, Colour(0), false);
  p.set_entry(p.num_colours, Colour(0), false);
  EXPECT_EQ(p.entries->count, p.num_colours);
}

TEST_F(GfxTest, RestoreBringsBackTheLastGenerationAfterAFade) {
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    Palette& p = make_palette(bits, "/s", 5);
    plat::Hdc hdc = plat::get_dc(0);
    plat::select_palette(hdc, p.handle, false);
    plat::realize_palette(hdc);
    const int n = p.num_colours;
    // Copied by value, because the entries themselves are overwritten next.
    std::vector<plat::PaletteEntry> generated(p.entries->entry, p.entries->entry + n);
    // Position -1 wraps to the last entry, so the whole palette takes on that colour, as at the
    // end of a fade.
    for (int i = 0; i < n; ++i) p.set_entry(std::int16_t(i), Colour(p.colour_at(-1)), true);
    // Moves the entries as well, so restoring has to rewrite them from the stored generation and
    // cannot just turn them back.
    p.rotate(2, Range(0, std::int16_t(n - 1)));
    p.restore();
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(same_rgb(p.entry(i), generated[i])) << i;
      ASSERT_EQ(p.entry(i).flags, plat::PC_RESERVED) << i;
    }
    // On the 8-bit display the restored colours must also have reached the system palette.
    if (bits == 8) {
      const plat::PaletteEntry* sys = plat::display().system_palette();
      for (int i = 0; i < n; ++i) ASSERT_TRUE(same_rgb(sys[10 + i], generated[i])) << i;
    }
    plat::release_dc(0, hdc);
  }
}

TEST_F(GfxTest, RegenerationSweepsInAboutHalfASecond) {
  Palette& p = make_palette(8, "/s");
  EXPECT_EQ(clock->now, 0u) << "construction does not wait";
  std::uint64_t t0 = clock->now;
  p.generate();
  std::uint64_t took = clock->now - t0;
  // The clock counts microseconds, so the limits allow a tenth either side of 500,000.
  EXPECT_GE(took, 450000u);
  EXPECT_LE(took, 550000u);

  // True colour animates the whole palette once, without a sweep.
  Palette& q = make_palette(24, "/s");
  t0 = clock->now;
  q.generate();
  EXPECT_EQ(clock->now, t0);
}

TEST_F(GfxTest, AWaitingMessageCutsTheSweepShortButEveryEntryIsWritten) {
  Palette& p = make_palette(8, "/s", 3);
  plat::WndClass cls;
  cls.proc = plat::def_window_proc;
  cls.class_name = "GfxSweepTest";
  plat::register_class(cls);
  plat::Hwnd hwnd =
      plat::create_window_ex(0, "GfxSweepTest", "", plat::WS_POPUP, 0, 0, 4, 4, 0, 0, 0, nullptr);
  ASSERT_NE(hwnd, 0u);
  ASSERT_TRUE(plat::post_message(hwnd, plat::WM_USER, 0, 0));

  // The same seed is set before both generations, so that they differ in the waiting message
  // alone.
  app.rand.set_seed(77);
  std::uint64_t t0 = clock->now;
  p.generate();
  EXPECT_EQ(clock->now, t0) << "no wait once a message waits";

  // The same generation without the message gives the same entries.
  std::vector<std::uint32_t> cut(p.colours.data, p.colours.data + p.num_colours);
  plat::Msg msg;
  // The first generation left its message in the queue; unless it is removed, the second sweep
  // would be cut short too.
  while (plat::peek_message(&msg, 0, 0, 0, plat::PM_REMOVE)) {
  }
  app.rand.set_seed(77);
  p.generate();
  // Shows that the sweep does wait when nothing is queued, so the unmoved clock above was due to
  // the message.
  EXPECT_GT(clock->now, t0);
  EXPECT_EQ(std::vector<std::uint32_t>(p.colours.data, p.colours.data + p.num_colours), cut);
  plat::destroy_window(hwnd);
}

TEST(RangeTest, PrintsItsBounds) {
  // A default range is empty, its upper bound one below its lower, and prints as [0..-1].
  const struct {
    Range r;
    const char* text;
  } cases[] = {{Range(), "[0..-1]"}, {Range(0, 235), "[0..235]"}, {Range(-3, 7), "[-3..7]"}};
  for (const auto& c : cases) {
    std::ostringstream os;
    os << c.r;
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(SignTest, GivesTheSignOfA16BitValue) {
  // Both ends of the 16-bit range are included; -32768 is the one value whose negation does not
  // fit in 16 bits.
  const struct {
    std::int16_t v;
    int s;
  } cases[] = {{0, 0}, {1, 1}, {255, 1}, {32767, 1}, {-1, -1}, {-255, -1}, {-32768, -1}};
  for (const auto& c : cases) EXPECT_EQ(sign(c.v), c.s) << c.v;
}

}  // namespace
