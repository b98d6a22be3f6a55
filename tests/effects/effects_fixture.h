// Shared set-up of the effect tests: a small emulated display on a virtual
// clock, the palette made for it, and a paint context on a window covering it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "app/app.h"
#include "app/mainwin.h"
#include "effects/reflections.h"
#include "gfx/dc.h"
#include "gfx/palette.h"
#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/gdi.h"
#include "platform/types.h"
#include "platform/user.h"
#include "saver/savewin.h"
#include "support/clock_backend.h"
#include "support/paint_stage.h"

namespace effects_test {

using test_support::ClockBackend;

using PixelSet = std::set<std::pair<int, int>>;

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<ClockBackend>();
    clock = b.get();
    plat::set_backend(std::move(b));
    run_count = 1;
  }

  void TearDown() override {
    test_support::close_paint_stage(window, dc);
    app.cmd_line = "";
    run_count = 0;
  }

  // A display of the given kind with its palette, and a paint context on a
  // black window that covers it.
  void make_screen(int w, int h, int bits, std::int32_t seed = 42) {
    test_support::open_paint_stage(window, dc, w, h, bits, seed);
  }

  // An effect drawing one plain copy with one tile, in the given colour, that
  // does not cycle colours; each test then sets what it exercises.
  std::unique_ptr<Reflections> plain_effect() {
    auto r = std::make_unique<Reflections>();
    r->rotes = 1;
    r->tiles_x = r->tiles_y = 1;
    r->reflect = r->do_poly = r->in_out = r->radius_one = r->star = 0;
    r->reflections = 0;
    r->vary_color = r->vary_color_range = 0;
    r->polar1 = r->polar2 = 0;
    r->cycle_dir = 0;
    r->dc = dc.get();
    return r;
  }

  void clear() {
    plat::Hbrush black = plat::Hbrush(plat::get_stock_object(plat::BLACK_BRUSH));
    plat::fill_rect(dc->hdc, plat::Rect{0, 0, plat::display().width(), plat::display().height()}, black);
  }

  std::uint32_t pixel(int x, int y) const { return plat::display().xrgb_at(x, y); }

  // Every pixel that is not black.
  PixelSet lit() const {
    PixelSet out;
    for (int y = 0; y < plat::display().height(); ++y)
      for (int x = 0; x < plat::display().width(); ++x)
        if (pixel(x, y) != 0) out.insert({x, y});
    return out;
  }

  ClockBackend* clock = nullptr;
  MainWin window;
  std::unique_ptr<PaintDC> dc;
};

// A colour that no palette entry can be mistaken for on the true-colour display.
inline const Colour white{plat::rgb(255, 255, 255)};

}  // namespace effects_test
