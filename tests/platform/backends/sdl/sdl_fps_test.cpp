// The -fps corner: the figures of each second, and their box painted on a
// surface in the two reserved colours, white on black, over nothing else.
#include "platform/backends/sdl/sdl_fps.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/display/display.h"

using namespace plat;

namespace {

TEST(FpsMeterTest, CountsFramesAndTheTimeNotSpentWaitingOverEachSecond) {
  FpsMeter meter;
  EXPECT_FALSE(meter.update(0));
  for (int i = 0; i < 18; ++i) {
    meter.frame_shown();
    meter.waited(40'000);
  }
  EXPECT_FALSE(meter.update(999'999));
  EXPECT_TRUE(meter.rate_line().empty()) << "no figures before a whole second";
  ASSERT_TRUE(meter.update(1'000'000));
  EXPECT_EQ(meter.rate_line(), "FPS: 18.0");
  EXPECT_EQ(meter.load_line(), "Load: 28%");
  EXPECT_EQ(meter.next_update_us(), 2'000'000u);

  // A late look spreads the frames over the longer span; waits that
  // overlap the span's edges never make the load negative.
  for (int i = 0; i < 25; ++i) meter.frame_shown();
  meter.waited(3'000'000);
  ASSERT_TRUE(meter.update(3'500'000));
  EXPECT_EQ(meter.rate_line(), "FPS: 10.0");
  EXPECT_EQ(meter.load_line(), "Load: 0%");

  // A second with nothing shown and no wait: a busy program drawing nothing.
  ASSERT_TRUE(meter.update(4'500'000));
  EXPECT_EQ(meter.rate_line(), "FPS: 0.0");
  EXPECT_EQ(meter.load_line(), "Load: 100%");
}

// Each character is 4 pixels wide, with one column of full coverage and
// one of half (which stays paper: only two colours show).
class BarFont final : public FontSource {
 public:
  bool metrics(int pixel_size, FontMetrics* out) override {
    *out = FontMetrics{pixel_size + 2, pixel_size, 4};
    return true;
  }
  bool render(const char* utf8, int pixel_size, TextMask* out) override {
    out->width = width(utf8, pixel_size);
    out->height = pixel_size + 2;
    out->coverage.assign(std::size_t(out->width * out->height), 0);
    for (int y = 0; y < out->height; ++y)
      for (int x = 0; x < out->width; ++x)
        out->coverage[std::size_t(y * out->width + x)] = x % 4 == 1 ? 255 : x % 4 == 2 ? 127 : 0;
    return true;
  }
  int width(const char* utf8, int) override { return 4 * int(std::strlen(utf8)); }
};

struct Colours {
  Uint32 ink, paper, picture;
};

class FpsOverlayTest : public ::testing::TestWithParam<Uint32> {
 protected:
  void SetUp() override {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 160, 120, 32, GetParam());
    ASSERT_NE(surface_, nullptr) << SDL_GetError();
    const PaletteEntry* reserved = Display::static_colours();
    const PaletteEntry& white = reserved[Display::reserved - 1];
    colours_ = {SDL_MapRGB(surface_->format, white.red, white.green, white.blue),
                SDL_MapRGB(surface_->format, reserved[0].red, reserved[0].green, reserved[0].blue),
                SDL_MapRGB(surface_->format, 0x40, 0x80, 0xC0)};
    SDL_FillRect(surface_, nullptr, colours_.picture);
  }
  void TearDown() override { SDL_FreeSurface(surface_); }

  Uint32 at(int x, int y) const {
    Uint32 pixel = 0;
    const auto* p = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch +
                    x * surface_->format->BytesPerPixel;
    std::memcpy(&pixel, p, surface_->format->BytesPerPixel);
    return surface_->format->BytesPerPixel == 2 ? pixel & 0xFFFF : pixel;
  }

  SDL_Surface* surface_ = nullptr;
  Colours colours_{};
};

TEST_P(FpsOverlayTest, PaintsTheFiguresWhiteOnBlackInTheBottomLeftCornerOfTheArea) {
  BarFont font;
  FpsOverlay fps(font);
  SDL_Rect box{};
  const Rect area{20, 10, 150, 110};
  EXPECT_FALSE(fps.paint(surface_, area, &box)) << "nothing to show before the first second";
  EXPECT_EQ(at(20, 109), colours_.picture);

  fps.meter().frame_shown();
  fps.update(1'000'000);
  EXPECT_TRUE(fps.stale());
  ASSERT_TRUE(fps.paint(surface_, area, &box));
  fps.painted();
  EXPECT_FALSE(fps.stale());

  // 12-pixel text, a 4-pixel margin: "Load: 100%" is the wider line.
  EXPECT_EQ(box.x, 20);
  EXPECT_EQ(box.w, 4 * 10 + 8);
  EXPECT_EQ(box.h, 2 * 14 + 8);
  EXPECT_EQ(box.y + box.h, 110);
  int ink = 0;
  for (int y = 0; y < surface_->h; ++y) {
    for (int x = 0; x < surface_->w; ++x) {
      const bool inside = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
      const Uint32 c = at(x, y);
      if (!inside) {
        ASSERT_EQ(c, colours_.picture) << "outside the box at " << x << "," << y;
      } else {
        ASSERT_TRUE(c == colours_.ink || c == colours_.paper) << "a third colour at " << x << "," << y;
        ink += c == colours_.ink;
      }
    }
  }
  // Only the full-coverage column of every character is ink: "FPS: 1.0"
  // and "Load: 100%" are 18 characters of 14 rows.
  EXPECT_EQ(ink, 18 * 14);
  EXPECT_EQ(at(box.x + 4 + 1, box.y + 4), colours_.ink);
  EXPECT_EQ(at(box.x + 4 + 2, box.y + 4), colours_.paper);
}

TEST_P(FpsOverlayTest, KeepsToTheSurfaceAndToTheArea) {
  BarFont font;
  FpsOverlay fps(font);
  fps.update(1'000'000);
  SDL_Rect box{};
  // An area wider and taller than the surface, and one too small for the text.
  ASSERT_TRUE(fps.paint(surface_, Rect{-5, -5, 400, 300}, &box));
  EXPECT_EQ(box.x, 0);
  EXPECT_EQ(box.y + box.h, surface_->h);
  ASSERT_TRUE(fps.paint(surface_, Rect{100, 100, 120, 110}, &box));
  EXPECT_EQ(box.w, 20);
  EXPECT_EQ(box.h, 10);
  EXPECT_EQ(at(120, 105), colours_.picture);
  EXPECT_EQ(at(110, 99), colours_.picture);
}

INSTANTIATE_TEST_SUITE_P(Formats, FpsOverlayTest,
                         ::testing::Values(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888,
                                           SDL_PIXELFORMAT_RGB565),
                         [](const ::testing::TestParamInfo<Uint32>& info) {
                           // "SDL_PIXELFORMAT_RGB888" -> "RGB888"
                           std::string name = SDL_GetPixelFormatName(info.param);
                           return name.substr(name.rfind('_') + 1);
                         });

}  // namespace
