// Presenting on SDL's dummy video driver, whose windows keep their surfaces
// in memory: made-up monitors, each layout, and what every window holds
// after drawing and palette changes, read back and compared with the
// emulated display converted whole.
#include "platform/backends/sdl/sdl_present.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/display/dirty.h"
#include "platform/display/display.h"
#include "platform/display/monitor_layout.h"

using namespace plat;

namespace {

class SdlPresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override {
    presenter_.destroy();
    SDL_Quit();
    unsetenv("SDL_VIDEODRIVER");
  }

  // Lets the presenter show what is pending, as the backend's waits do.
  void show() {
    now_ += 100'000;
    presenter_.present_if_due(now_);
    EXPECT_FALSE(display().dirty());
  }

  // Every window's surface against the display: inside the picture the
  // nearest display pixel of the monitor's source, black around it.
  void expect_windows_show(const std::vector<Rect>& monitors, MonitorLayout layout, const char* step) {
    SCOPED_TRACE(step);
    const Display& d = display();
    const LayoutPlan plan = plan_layout(monitors, 0, layout, d.width(), d.height(), Display::max_side);
    for (std::size_t m = 0; m < monitors.size(); ++m) {
      SDL_Window* w = presenter_.window_of(m);
      ASSERT_NE(w, nullptr) << "no window on monitor " << m;
      const Rect& src = plan.sources[m];
      SDL_Surface* s = SDL_GetWindowSurface(w);
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(s->format->format, SDL_PIXELFORMAT_RGB888);
      const int sw = src.right - src.left, sh = src.bottom - src.top;
      const Rect shown = fit_into(sw, sh, Rect{0, 0, s->w, s->h});
      const int dw = shown.right - shown.left, dh = shown.bottom - shown.top;
      for (int py = 0; py < s->h; ++py) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 py * s->pitch);
        for (int px = 0; px < s->w; ++px) {
          std::uint32_t want = 0;
          if (sw > 0 && px >= shown.left && px < shown.right && py >= shown.top && py < shown.bottom)
            want = d.xrgb_at(src.left + (px - shown.left) * sw / dw, src.top + (py - shown.top) * sh / dh);
          ASSERT_EQ(row[px] & 0xFFFFFF, want) << "monitor " << m << " at " << px << "," << py;
        }
      }
    }
  }

  SdlPresenter presenter_;
  std::uint64_t now_ = 0;
};

// A few lines' worth of pixels in one palette index, marked as drawing does.
void draw_block(int left, int top, int right, int bottom, std::uint8_t index) {
  Display& d = display();
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) d.index_pixels()[y * d.width() + x] = index;
  d.mark_dirty(Rect{left, top, right, bottom});
}

TEST_F(SdlPresentTest, EveryLayoutShowsTheDisplayWithNoStalePixels) {
  // A primary monitor and a smaller one beside it, its top edge lower.
  const std::vector<Rect> monitors = {{0, 0, 96, 64}, {96, 8, 96 + 40, 8 + 36}};
  for (MonitorLayout layout : {MonitorLayout::each, MonitorLayout::span, MonitorLayout::primary}) {
    SCOPED_TRACE(int(layout));
    presenter_.destroy();
    presenter_.set_monitors(monitors, layout, 60);
    int w = 0, h = 0;
    presenter_.display_size(&w, &h);
    display().reset({w, h, 8});
    PaletteEntry colours[4] = {{200, 10, 10, 0}, {10, 200, 10, 0}, {10, 10, 200, 0}, {90, 90, 90, 0}};
    display().set_system_entries(10, 4, colours);
    draw_block(3, 3, 20, 9, 10);
    presenter_.request();
    show();
    expect_windows_show(monitors, layout, "first picture");

    draw_block(w - 7, h - 30, w - 1, h - 2, 11);
    draw_block(40, 1, 41, h, 12);
    show();
    expect_windows_show(monitors, layout, "drawn in a few places");

    colours[0] = {255, 255, 0, 0};
    display().set_system_entries(10, 1, colours);
    show();
    expect_windows_show(monitors, layout, "palette changed");

    draw_block(10, 5, 60, 6, 13);
    draw_block(0, h - 1, 1, h, 10);
    show();
    expect_windows_show(monitors, layout, "drawn again");

    // The last pixels of one tile of changes at a time: where a monitor
    // shows the display at a scale that is not whole, most tile edges fall
    // between two shown pixels, and the one shown pixel that stands for the
    // tile's last source pixels lies beyond the edge's scaled value.
    const int tw = DirtyTiles::tile_width, th = DirtyTiles::tile_height;
    for (int ty = 0; ty < h; ty += th)
      for (int tx = 0; tx < w; tx += tw) {
        const int right = std::min(tx + tw, w), bottom = std::min(ty + th, h);
        draw_block(std::max(right - 3, tx), std::max(bottom - 3, ty), right, bottom, 13);
        show();
        expect_windows_show(monitors, layout, "the corner of a tile");
        if (HasFatalFailure()) return;
      }
  }
}

TEST_F(SdlPresentTest, NothingChangedPresentsNothingAndTheWindowsComeWithTheFirstRequest) {
  presenter_.set_monitors({{0, 0, 32, 24}}, MonitorLayout::each, 60);
  display().reset({32, 24, 8});
  EXPECT_FALSE(presenter_.pending()) << "no window before the platform asks";
  now_ += 100'000;
  presenter_.present_if_due(now_);
  EXPECT_EQ(SDL_GetWindowFromID(1), nullptr);
  presenter_.request();
  EXPECT_TRUE(presenter_.pending());
  show();
  EXPECT_NE(SDL_GetWindowFromID(1), nullptr);
  EXPECT_FALSE(presenter_.pending());
  draw_block(1, 1, 2, 2, 9);
  EXPECT_TRUE(presenter_.pending());
}

TEST_F(SdlPresentTest, PointerPositionsComeBackToDisplayPixels) {
  // The corners of each monitor's window, and of the monitor on the
  // desktop, land on the corners of the part of the display it shows.
  const std::vector<Rect> monitors = {{0, 0, 80, 60}, {80, 0, 120, 30}};
  struct Case {
    MonitorLayout layout;
    int monitor;
    Rect want;  // the part of the display the corners land on
    int step;   // display pixels a monitor pixel stands for
  };
  const Case cases[] = {
      {MonitorLayout::each, 0, {0, 0, 80, 60}, 1},
      {MonitorLayout::each, 1, {0, 0, 80, 60}, 2},  // the half-size copy
      {MonitorLayout::span, 0, {0, 0, 80, 60}, 1},
      {MonitorLayout::span, 1, {80, 0, 120, 30}, 1},
      {MonitorLayout::primary, 1, {0, 0, 80, 60}, 2},  // black, yet moves the pointer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.layout) * 10 + c.monitor);
    presenter_.destroy();
    presenter_.set_monitors(monitors, c.layout, 60);
    int w = 0, h = 0;
    presenter_.display_size(&w, &h);
    display().reset({w, h, 8});
    presenter_.request();
    show();
    SDL_Window* window = presenter_.window_of(std::size_t(c.monitor));
    ASSERT_NE(window, nullptr);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    const Uint32 id = SDL_GetWindowID(window);
    const Rect& m = monitors[c.monitor];
    const Point points[4] = {presenter_.to_display(id, 0, 0), presenter_.to_display(id, ww - 1, wh - 1),
                             presenter_.desktop_to_display(m.left, m.top),
                             presenter_.desktop_to_display(m.right - 1, m.bottom - 1)};
    ASSERT_EQ(ww, m.right - m.left);
    ASSERT_EQ(wh, m.bottom - m.top);
    for (int i = 0; i < 4; i += 2) {
      // The monitor's last pixel stands for the last `step` of the display.
      EXPECT_EQ(points[i].x, c.want.left) << i;
      EXPECT_EQ(points[i].y, c.want.top) << i;
      EXPECT_EQ(points[i + 1].x, c.want.right - c.step) << i;
      EXPECT_EQ(points[i + 1].y, c.want.bottom - c.step) << i;
    }
  }
  // A window that is not ours: the display as it is, kept on it.
  const Point off = presenter_.to_display(0, 500, -3);
  EXPECT_EQ(off.x, display().width() - 1);
  EXPECT_EQ(off.y, 0);
}

}  // namespace
