// The cost of the kaleidoscope: its worst frame at full-HD size on the palette
// display, and the processor time a typical minute of saving takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <memory>

#include "app/app.h"
#include "app/mainwin.h"
#include "effects/reflections.h"
#include "gfx/dc.h"
#include "gfx/palette.h"
#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/gdi.h"
#include "platform/user.h"
#include "saver/savewin.h"
#include "support/clock_backend.h"
#include "support/paint_stage.h"

namespace {

using test_support::ClockBackend;

// A full-screen window on a display of the given kind, painted into.
class Stage {
 public:
  Stage(int w, int h, int bits, std::int32_t seed) {
    plat::set_backend(std::make_unique<ClockBackend>());
    test_support::open_paint_stage(window, dc, w, h, bits, seed);
  }
  ~Stage() { test_support::close_paint_stage(window, dc); }

  MainWin window;
  std::unique_ptr<PaintDC> dc;
};

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// 64 copies, 4 x 4 tiles and all seven symmetries, drawing and erasing:
// 2 x 8 x 64 x 16 = 16,384 images a frame.
void BM_WorstCaseFrame(benchmark::State& state) {
  Stage stage(1920, 1080, 8, 1);
  run_count = 1;
  Reflections r;
  r.dc = stage.dc.get();
  r.rotes = 64;
  r.tiles_x = r.tiles_y = 4;
  r.reflections = 127;
  r.reflect = 1;
  r.do_poly = 0;
  r.vary_color = 1;  // a colour worked out for every image
  r.vary_color_range = 1;
  r.cycle_dir = 1;
  r.cycle_period = r.cycle_countdown = 0;
  r.trail_len = 4;
  for (int k = 0; k < 4; ++k) r.speed[k] = 0.7f + 0.05f * float(k);
  const Colour bg = r.background();
  for (int i = 0; i < r.trail_len; ++i) r.frame(bg);  // the trail is full from here on
  for (auto _ : state) r.frame(bg);
  state.counters["images"] = 2.0 * 8 * 64 * 16;
}
BENCHMARK(BM_WorstCaseFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A minute of virtual time per seed: the first as a run's first effect, the
// others as later ones, whose boxes and linked motions differ; the counter is
// the share of one core that the minute would take.
void BM_TypicalMinute(benchmark::State& state) {
  double cpu = 0;
  int minutes = 0;
  for (auto _ : state) {
    for (std::int32_t seed = 1; seed <= 10; ++seed) {
      Stage stage(1920, 1080, 8, seed);
      run_count = seed == 1 ? 1 : 2;
      Reflections r;
      const double t0 = cpu_seconds();
      r.run_step(*stage.dc);
      cpu += cpu_seconds() - t0;
      ++minutes;
    }
  }
  state.counters["core_pct"] = 100.0 * cpu / (60.0 * minutes);
}
BENCHMARK(BM_TypicalMinute)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
