// The emulated display: size settings, system palette, conversion and PNG snapshots.
#include "platform/display/display.h"
#include "platform/linux/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using plat::Display;
using plat::DisplaySpec;
using plat::PaletteEntry;

// Each row gives a text and what the parser must return. Side lengths run from 1 to 16384, so
// 16385 is refused, and so is a number too long for 64 bits, which must not wrap into range. Signs
// and blanks at either end are refused, and a capital X counts as a separator.
TEST(DisplaySpecTest, ParsesSizesAndDepthsAndRejectsTheRest) {
  struct Case {
    const char* text;
    bool ok;
    int width, height, bits;  // when ok; bits 8 is the value held before
  };
  const Case cases[] = {
      {"640x480x8", true, 640, 480, 8},
      {"1920X1080x24", true, 1920, 1080, 24},
      {"16x16x4", true, 16, 16, 4},
      {"800x600", true, 800, 600, 8},
      {"1x1x8", true, 1, 1, 8},
      {"16384x16384x8", true, 16384, 16384, 8},
      {"", false, 0, 0, 0},
      {"640", false, 0, 0, 0},
      {"640x", false, 0, 0, 0},
      {"x480", false, 0, 0, 0},
      {"640x480x", false, 0, 0, 0},
      {"640x480x16", false, 0, 0, 0},
      {"640x480x32", false, 0, 0, 0},
      {"0x480x8", false, 0, 0, 0},
      {"640x0", false, 0, 0, 0},
      {"-640x480", false, 0, 0, 0},
      {"+640x480", false, 0, 0, 0},
      {"16385x100", false, 0, 0, 0},
      {"99999999999999999999x1", false, 0, 0, 0},
      {"640x480x8 ", false, 0, 0, 0},
      {" 640x480", false, 0, 0, 0},
      {"640*480", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // 7 and 9 appear in no row, so a parser that stores the width before it finds the text bad is
    // caught below.
    DisplaySpec spec{7, 9, 8};
    EXPECT_EQ(plat::parse_display_spec(c.text, &spec), c.ok);
    if (c.ok) {
      EXPECT_EQ(spec.width, c.width);
      EXPECT_EQ(spec.height, c.height);
      EXPECT_EQ(spec.bits, c.bits);
    } else {
      EXPECT_EQ(spec.width, 7);  // untouched on failure
      EXPECT_EQ(spec.height, 9);
    }
  }
  DisplaySpec spec;
  EXPECT_FALSE(plat::parse_display_spec(nullptr, &spec));
}

// Compares the three colour channels only; entries that differ just in their flags count as equal.
bool same(const PaletteEntry& a, const PaletteEntry& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(DisplayTest, ResetGivesABlackScreenAndTheStartingPalette) {
  // The display is one object shared by the whole program, so a test starts with a reset rather
  // than relying on what an earlier test left.
  Display& d = plat::display();
  d.reset({16, 8, 8});
  d.index_pixels()[5] = 200;
  // Static colour 19 is white. Entry 100 and pixel 5 now differ from the starting state, and the
  // second reset asks for the same size, so it must clear them even though nothing needs to grow.
  d.set_system_entries(100, 1, &Display::static_colours()[19]);
  d.reset({16, 8, 8});
  EXPECT_EQ(d.width(), 16);
  EXPECT_EQ(d.height(), 8);
  EXPECT_TRUE(d.has_palette());
  EXPECT_TRUE(d.dirty());
  for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(d.index_pixels()[i], 0);
  ASSERT_EQ(d.system_palette_count(), 256);
  const PaletteEntry* sys = d.system_palette();
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(same(sys[i], Display::static_colours()[i])) << i;
  // The twenty static colours are split: 0 to 9 open the table and 10 to 19 close it at 246 to
  // 255. Static colour 13 is therefore entry 246 + 3 = 249, the red checked below.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(same(sys[246 + i], Display::static_colours()[10 + i])) << i;
  for (int i = 10; i < 246; ++i) EXPECT_TRUE(same(sys[i], PaletteEntry{})) << i;
  EXPECT_EQ(plat::xrgb(sys[249]), 0xFF0000u);
  EXPECT_EQ(plat::xrgb(sys[255]), 0xFFFFFFu);

  d.reset({4, 4, 4});
  ASSERT_EQ(d.system_palette_count(), 16);
  // Four bits give a table of 16 colours, yet this does not count as a palette display.
  EXPECT_FALSE(d.has_palette());
  EXPECT_EQ(plat::xrgb(d.system_palette()[7]), 0xC0C0C0u);
  EXPECT_EQ(plat::xrgb(d.system_palette()[8]), 0x808080u);
  EXPECT_EQ(plat::xrgb(d.system_palette()[15]), 0xFFFFFFu);

  d.reset({4, 4, 24});
  // At 24 bits the picture lives in rgb_pixels() alone, so code that reads indexes must look at
  // the depth first.
  EXPECT_EQ(d.index_pixels(), nullptr);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(d.rgb_pixels()[i], 0u);

  d.reset({0, -3, 12});  // nonsense is made drawable, never left empty
  EXPECT_EQ(d.width(), 1);
  EXPECT_EQ(d.height(), 1);
  // A depth of 12 is not supported and falls back to 8.
  EXPECT_EQ(d.bits(), 8);
}

TEST(DisplayTest, SystemEntriesMarkDirtyOnlyWhenAColourChanges) {
  Display& d = plat::display();
  d.reset({4, 4, 8});
  d.clear_dirty();
  // The serial lets a reader of the palette notice changes. The test asks only whether it differs,
  // not by how much it moves.
  const std::uint32_t serial = d.palette_serial();
  const PaletteEntry black{};
  d.set_system_entries(20, 1, &black);  // already black
  EXPECT_FALSE(d.dirty());
  EXPECT_EQ(d.palette_serial(), serial);
  const PaletteEntry red[2] = {{255, 0, 0, 0}, {1, 2, 3, 0}};
  // Entry 255 takes red[0]; red[1] would be entry 256 and is dropped.
  d.set_system_entries(255, 2, red);  // the second falls off the end
  EXPECT_TRUE(d.dirty());
  EXPECT_NE(d.palette_serial(), serial);
  EXPECT_EQ(plat::xrgb(d.system_palette()[255]), 0xFF0000u);
  // A start below 0 skips source entries too: red[0] would go to entry -1 and is dropped, and
  // red[1], which is 1, 2, 3, lands in entry 0.
  d.set_system_entries(-1, 2, red);
  EXPECT_EQ(plat::xrgb(d.system_palette()[0]), 0x010203u);
}

// Every index to its table's pixel, all four bytes of it, for runs of any
// length and start (whole vectors of 64 and what is left), and through a
// table filled and prepared again.
TEST(DisplayTest, ConvertIndexesLooksUpEveryIndexInTheTable) {
  // The longest run starts at 3 and takes 4096 + 67 indexes, which ends exactly at the end of this
  // buffer.
  std::vector<std::uint8_t> src(4096 + 70);
  std::uint32_t seed = 12345;
  // A generator with a fixed seed, so a failure can be repeated. Unsigned overflow wraps by
  // definition, and the caller below takes higher bits because the low ones of such a generator
  // repeat quickly.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (std::uint8_t& v : src) v = std::uint8_t(next() >> 16);
  for (int i = 0; i < 256; ++i) src[std::size_t(i)] = std::uint8_t(i);  // every index, in the first 256
  plat::PixelTable table;
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t& t : table.pixel) t = next();
    // Must follow every change to the pixels. The second round refills a table that was already
    // prepared, so anything kept from the first round would give wrong colours.
    table.prepare();
    for (const std::size_t start : {std::size_t(0), std::size_t(3)}) {
      for (const std::size_t count :
           {std::size_t(0), std::size_t(1), std::size_t(63), std::size_t(64), std::size_t(65),
            std::size_t(255), std::size_t(256), std::size_t(300), std::size_t(4096 + 67)}) {
        // One slot more than the run needs, holding a marker that a conversion writing in whole
        // vectors would overwrite if it ran too far.
        std::vector<std::uint32_t> out(count + 1, 0xDEADBEEF);
        plat::convert_indexes(src.data() + start, count, table, out.data());
        for (std::size_t i = 0; i < count; ++i)
          ASSERT_EQ(out[i], table[src[start + i]])
              << "round " << round << " start " << start << " count " << count << " at " << i;
        EXPECT_EQ(out[count], 0xDEADBEEFu) << "nothing past the end";
      }
    }
  }
}

TEST(DisplayTest, ToXrgbConvertsEachDepthAndKeepsThePitch) {
  Display& d = plat::display();
  constexpr std::uint32_t pad = 0xDEADBEEF;

  d.reset({3, 2, 8});
  const PaletteEntry c{10, 20, 30, 0};
  d.set_system_entries(77, 1, &c);
  const std::uint8_t idx[6] = {0, 77, 249, 255, 77, 9};
  std::copy(idx, idx + 6, d.index_pixels());
  std::vector<std::uint32_t> out(4 * 2, pad);
  // The pitch counts pixels, not bytes. With a width of 3 and a pitch of 4, the fourth slot of
  // each row must keep its pad value.
  d.to_xrgb(out.data(), 4);
  const std::uint32_t want8[8] = {0, 0x0A141E, 0xFF0000, pad, 0xFFFFFF, 0x0A141E, 0xA6CAF0, pad};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want8[i]) << i;

  d.reset({2, 1, 4});
  d.index_pixels()[0] = 9;
  d.index_pixels()[1] = 14;
  // Index 9 is red here, while on the 8-bit display above the same index gave 0xA6CAF0: the
  // 16-colour table has its own order.
  d.to_xrgb(out.data(), 2);
  EXPECT_EQ(out[0], 0xFF0000u);
  EXPECT_EQ(out[1], 0x00FFFFu);

  d.reset({2, 2, 24});
  const std::uint32_t px[4] = {0x123456, 0xABCDEF, 0x010101, 0xFEFEFE};
  std::copy(px, px + 4, d.rgb_pixels());
  // The buffer still holds the earlier results, so it is padded afresh before the gaps between
  // rows are checked again.
  std::fill(out.begin(), out.end(), pad);
  d.to_xrgb(out.data(), 3);
  const std::uint32_t want24[6] = {0x123456, 0xABCDEF, pad, 0x010101, 0xFEFEFE, pad};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want24[i]) << i;
}

// A PNG read back with libpng.
struct Png {
  // -1 is no PNG colour type, so a type that was not read cannot pass for a real one.
  int width = 0, height = 0, colour_type = -1;
  std::vector<png_color> palette;
  std::vector<std::vector<png_byte>> rows;
};

// Returns false when the file cannot be opened or libpng rejects it; on success the result holds
// copies that outlive the libpng structures.
bool read_png(const std::string& path, Png* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this has to be set up before the reading calls.
  // The branch frees the structures and closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  // Without transforms the rows stay as stored: one index per pixel in an 8-bit palette picture,
  // three bytes per pixel in 8-bit RGB.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  out->width = int(png_get_image_width(png, info));
  out->height = int(png_get_image_height(png, info));
  out->colour_type = png_get_color_type(png, info);
  png_colorp plte = nullptr;
  int n = 0;
  if (png_get_PLTE(png, info, &plte, &n)) out->palette.assign(plte, plte + n);
  png_bytepp rows = png_get_rows(png, info);
  const std::size_t bytes = png_get_rowbytes(png, info);
  // The row memory belongs to the libpng structure, so it is copied before that is destroyed.
  for (int y = 0; y < out->height; ++y) out->rows.emplace_back(rows[y], rows[y] + bytes);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own empty directory. TearDown knows only a.png and b.png, and rmdir fails on
// a directory that still holds something, so a test using other names must remove them itself.
class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, hence an array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/orvale-png-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::remove((dir_ + "/a.png").c_str());
    std::remove((dir_ + "/b.png").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(PngTest, PaletteDisplayWritesIndexedPngWithTheSystemPaletteOfThatMoment) {
  Display& d = plat::display();
  d.reset({5, 3, 8});
  const PaletteEntry c{1, 2, 250, 0};
  d.set_system_entries(42, 1, &c);
  // Row times width plus column: the last pixel of row 1, then the first of row 2, so swapped or
  // shifted rows would show.
  d.index_pixels()[1 * 5 + 4] = 42;
  d.index_pixels()[2 * 5 + 0] = 251;
  const std::string a = dir_ + "/a.png";
  ASSERT_TRUE(write_png(d, a.c_str()));
  Png png;
  ASSERT_TRUE(read_png(a, &png));
  EXPECT_EQ(png.width, 5);
  EXPECT_EQ(png.height, 3);
  EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
  // The table is written whole, although the picture uses only three of its entries.
  ASSERT_EQ(png.palette.size(), 256u);
  EXPECT_EQ(png.palette[42].red, 1);
  EXPECT_EQ(png.palette[42].green, 2);
  EXPECT_EQ(png.palette[42].blue, 250);
  EXPECT_EQ(png.palette[251].red, 255);
  EXPECT_EQ(png.palette[251].blue, 0);
  EXPECT_EQ(png.rows[1][4], 42);
  EXPECT_EQ(png.rows[2][0], 251);
  EXPECT_EQ(png.rows[0][0], 0);

  // The same screen gives the same bytes: snapshots can be compared as files.
  const std::string b = dir_ + "/b.png";
  ASSERT_TRUE(write_png(d, b.c_str()));
  EXPECT_EQ(read_all(a), read_all(b));
}

TEST_F(PngTest, OtherDisplaysWriteRgb) {
  Display& d = plat::display();
  for (int bits : {24, 4}) {
    SCOPED_TRACE(bits);
    d.reset({2, 2, bits});
    if (bits == 24)
      d.rgb_pixels()[3] = 0x102030;
    else
      d.index_pixels()[3] = 12;  // blue
    const std::string a = dir_ + "/a.png";
    ASSERT_TRUE(write_png(d, a.c_str()));
    Png png;
    ASSERT_TRUE(read_png(a, &png));
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(png.rows.size(), 2u);
    // Pixel 3 of a 2x2 screen is column 1 of row 1, so its three bytes start at offset 3. The
    // 4-bit display is written as RGB too, its index 12 resolved to blue.
    const std::vector<png_byte> want =
        bits == 24 ? std::vector<png_byte>{0x10, 0x20, 0x30} : std::vector<png_byte>{0, 0, 255};
    EXPECT_EQ(std::vector<png_byte>(png.rows[1].begin() + 3, png.rows[1].begin() + 6), want);
  }
}

TEST_F(PngTest, UnwritablePathFailsAndLeavesNothing) {
  Display& d = plat::display();
  d.reset({2, 2, 8});
  EXPECT_FALSE(write_png(d, (dir_ + "/missing/a.png").c_str()));
  EXPECT_FALSE(write_png(d, nullptr));
  EXPECT_FALSE(write_png(d, dir_.c_str()));  // a directory is in the way
  // rmdir succeeds only on an empty directory, so it doubles as the check for leftovers; the
  // directory is then made again for TearDown.
  EXPECT_EQ(rmdir(dir_.c_str()), 0) << "something was left behind";
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
}

// A snapshot replaces a regular file or makes one; a FIFO, a link or a
// device under the name stays what it is (as the superuser the rename
// would replace even /dev/full with a picture).
TEST_F(PngTest, OnlyARegularFileIsReplaced) {
  Display& d = plat::display();
  d.reset({2, 2, 8});
  const std::string fifo = dir_ + "/fifo.png", link = dir_ + "/link.png", file = dir_ + "/file.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  EXPECT_FALSE(write_png(d, fifo.c_str()));
  EXPECT_FALSE(write_png(d, link.c_str()));
  struct stat st;
  // lstat looks at the name itself; stat would follow the link and report the device behind it.
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // With this mask an ordinary new file gets 0666 less 022, that is 0644. The replaced file must
  // have that mode as well, which a temporary file created as 0600 and merely renamed would not.
  // The mask belongs to the process, so it is put back.
  const mode_t old_mask = umask(022);
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("old", f);
    std::fclose(f);
  }
  EXPECT_TRUE(write_png(d, file.c_str()));
  umask(old_mask);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The old content was three bytes long, so a larger size shows that the picture took its place.
  EXPECT_GT(st.st_size, 3);
  unlink(fifo.c_str());
  unlink(link.c_str());
  unlink(file.c_str());
  EXPECT_EQ(rmdir(dir_.c_str()), 0) << "a temporary file was left behind";
  ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
}

}  // namespace
