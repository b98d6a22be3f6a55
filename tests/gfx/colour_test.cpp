// Colour values in their three forms.
#include "gfx/colour.h"

#include <gtest/gtest.h>

#include <sstream>

#include "gfx/palette.h"
#include "gfx_fixture.h"

namespace {

using gfx_test::GfxTest;

// Prints through the stream operator, so the tests compare exactly the text that operator writes.
std::string text_of(const Colour& c) {
  std::ostringstream os;
  os << c;
  return os.str();
}

TEST(ColourTest, RgbFormsReportTheirOwnChannels) {
  // Red is the low byte and blue the third: 0x02336699 gives 0x99, 0x66 and 0x33, or 153, 102 and
  // 51. A top byte of 0 or 2 leaves the channels alone.
  const struct {
    std::uint32_t value;
    int r, g, b;
    const char* text;
  } cases[] = {
      {0x02336699, 0x99, 0x66, 0x33, "rgb(153, 102, 51)"},
      {0x00FFFFFF, 255, 255, 255, "rgb(255, 255, 255)"},
      {0x00000000, 0, 0, 0, "rgb(0, 0, 0)"},
      {0x00010203, 3, 2, 1, "rgb(3, 2, 1)"},
      {0x02FF0080, 0x80, 0, 0xFF, "rgb(128, 0, 255)"},
  };
  for (const auto& c : cases) {
    Colour colour(c.value);
    EXPECT_EQ(colour.red(), c.r) << std::hex << c.value;
    EXPECT_EQ(colour.green(), c.g) << std::hex << c.value;
    EXPECT_EQ(colour.blue(), c.b) << std::hex << c.value;
    EXPECT_EQ(text_of(colour), c.text);
  }
}

TEST_F(GfxTest, PaletteIndexReportsTheEntryAsItIsNow) {
  Palette& p = make_palette(8, "/s");
  p.entries->entry[5] = {10, 20, 30, 1};
  p.entries->entry[6] = {40, 50, 60, 1};
  Colour c(0x01000005);
  EXPECT_EQ(text_of(c), "rgb(10, 20, 30)");
  // The colour holds an entry number, so after entry 6 has moved into place 5 the same object
  // reports the new channels.
  p.rotate(1, Range(0, std::int16_t(p.num_colours - 1)));
  EXPECT_EQ(c.red(), 40);
  EXPECT_EQ(c.green(), 50);
  EXPECT_EQ(c.blue(), 60);
  // The entry number is read from the low byte.
  p.entries->entry[7] = {1, 2, 3, 1};
  // 0x0107 would be entry 263, past the end of the palette; its low byte selects entry 7.
  EXPECT_EQ(text_of(Colour(0x01000107)), "rgb(1, 2, 3)");
}

}  // namespace
