// Costs of colour cycling and palette generation: a rotation rewrites the
// palette, never the pixels, so its cost must not grow with the screen.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app.h"
#include "gfx/dc.h"
#include "gfx/palette.h"
#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/gdi.h"
#include "support/clock_backend.h"

namespace {

using test_support::ClockBackend;

// A display of the size given by the benchmark's arguments, its palette
// realised and the whole screen drawn in palette colours.
Palette& setup(benchmark::State& state, int bits) {
  plat::set_backend(std::make_unique<ClockBackend>());
  plat::display().reset({int(state.range(0)), int(state.range(1)), bits});
  app.cmd_line = "/s";
  app.rand.set_seed(1);
  screen.create_palette();
  Palette& p = *screen.palette;
  plat::Hdc hdc = plat::get_dc(0);
  plat::select_palette(hdc, p.handle, false);
  plat::realize_palette(hdc);
  Brush brush(Colour(p.colour_at(7)));
  plat::fill_rect(hdc, plat::Rect{0, 0, screen.width, screen.height}, brush.handle);
  plat::release_dc(0, hdc);
  return p;
}

void BM_RotateWholePalette(benchmark::State& state) {
  Palette& p = setup(state, 8);
  const Range all(0, std::int16_t(p.num_colours - 1));
  for (auto _ : state) p.rotate(1, all);
  delete screen.palette;
  screen.palette = nullptr;
}
BENCHMARK(BM_RotateWholePalette)->Args({64, 48})->Args({640, 480})->Args({1920, 1080});

void BM_GenerateBands(benchmark::State& state) {
  Palette& p = setup(state, int(state.range(2)));
  for (auto _ : state) p.generate();
  delete screen.palette;
  screen.palette = nullptr;
}
BENCHMARK(BM_GenerateBands)->Args({640, 480, 8})->Args({640, 480, 24});

void BM_ColourOfPaletteIndex(benchmark::State& state) {
  setup(state, 8);
  Colour c(0x01000005);
  for (auto _ : state) benchmark::DoNotOptimize(c.red() + c.green() + c.blue());
  delete screen.palette;
  screen.palette = nullptr;
}
BENCHMARK(BM_ColourOfPaletteIndex)->Args({64, 48});

}  // namespace
