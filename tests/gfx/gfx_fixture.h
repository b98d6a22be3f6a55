// Shared set-up of the graphics tests: an emulated display of a chosen kind,
// a virtual clock, and the program-wide palette made for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/app.h"
#include "gfx/palette.h"
#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/types.h"
#include "support/clock_backend.h"

namespace gfx_test {

using test_support::ClockBackend;

class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<ClockBackend>();
    clock = b.get();
    plat::set_backend(std::move(b));
  }

  void TearDown() override {
    delete screen.palette;
    screen.palette = nullptr;
    app.cmd_line = "";
  }

  // A display of the given kind, the command line, a seeded app.rand, and
  // the palette that the saver window would create on it.
  Palette& make_palette(int bits, const char* cmd = "", std::int32_t seed = 42, int w = 32, int h = 24) {
    plat::display().reset({w, h, bits});
    app.cmd_line = cmd;
    app.rand.set_seed(seed);
    screen.create_palette();
    return *screen.palette;
  }

  ClockBackend* clock = nullptr;
};

inline bool same_rgb(const plat::PaletteEntry& a, const plat::PaletteEntry& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace gfx_test
