// Presenting a frame into a window surface (SDL's dummy video driver, so
// without the X server's copy): a typical frame, a few lines on a busy
// picture, and a frame whose palette changed, at full HD and 4K, with the
// bytes converted and the rectangles sent per frame. With DISPLAY set (an
// Xvfb of 4K or more), both also on X11, where the server draws the lines
// itself and the rest goes through a small shared ring: the client's side
// of it, the points sent and the bytes converted. Also the bare conversion
// of palette indexes.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/backends/sdl/sdl_present.h"
#include "platform/display/display.h"
#include "platform/gdi.h"

namespace {

// A window of the display's size showing the display, on a picture of lines
// in every colour.
class Screen {
 public:
  Screen(int w, int h, const char* driver = "dummy") {
    setenv("SDL_VIDEODRIVER", driver, 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Init(SDL_INIT_VIDEO);
    plat::display().reset({w, h, 8});
    presenter.set_monitors({plat::Rect{0, 0, w, h}}, plat::MonitorLayout::each, 60);
    std::vector<plat::PaletteEntry> ramp(236);
    for (int i = 0; i < 236; ++i)
      ramp[i] = {std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i), plat::PC_RESERVED};
    dc = plat::get_dc(0);
    palette = plat::create_palette(ramp.data(), 236);
    plat::select_palette(dc, palette, false);
    plat::realize_palette(dc);
    for (int i = 0; i < 2000; ++i) line(i);
    presenter.request();
    show();
  }
  ~Screen() {
    plat::select_palette(dc, plat::Hpalette(plat::get_stock_object(plat::DEFAULT_PALETTE)), false);
    plat::delete_object(palette);
    plat::release_dc(0, dc);
    presenter.destroy();
    SDL_Quit();
  }

  // A line of about a fifth of the screen's height, somewhere, in one of
  // the palette's entries.
  void line(int entry) {
    const plat::Display& d = plat::display();
    seed = seed * 1103515245u + 12345u;
    const int x = int((seed >> 8) % std::uint32_t(d.width()));
    const int y = int((seed >> 4) % std::uint32_t(d.height()));
    const plat::Hpen pen = plat::create_pen(plat::PS_SOLID, 1, plat::palette_index(entry % 236));
    const plat::Hgdiobj old = plat::select_object(dc, pen);
    plat::move_to(dc, x, y);
    plat::line_to(dc, x + d.height() / 5, y + d.height() / 7 - int(seed % 3) * d.height() / 7);
    plat::select_object(dc, old);
    plat::delete_object(pen);
  }

  // The pixels the X server draws at the next present.
  std::int64_t pending_points() const {
    std::int64_t n = 0;
    for (const plat::DrawnRun& run : plat::display().drawn()) n += run.count ? run.count : run.width * run.height;
    return n;
  }

  // The bytes the next present converts; `count` gets its rectangles.
  std::int64_t pending_bytes(std::int64_t* count) {
    plat::display().changes().rects(&rects);
    *count += std::int64_t(rects.size());
    std::int64_t n = 0;
    for (const plat::Rect& r : rects) n += std::int64_t(r.right - r.left) * (r.bottom - r.top) * 4;
    return n;
  }

  void show() {
    now += 1'000'000;
    presenter.present_if_due(now);
  }

  plat::SdlPresenter presenter;
  plat::Hdc dc = 0;
  plat::Hpalette palette = 0;
  std::vector<plat::Rect> rects;
  std::uint64_t now = 0;
  std::uint32_t seed = 99;
};

// The X server the benchmarks on X11 need; they are skipped without one.
bool on_x11(benchmark::State& state) {
  if (std::getenv("DISPLAY")) return true;
  state.SkipWithError("no DISPLAY: run inside an Xvfb of 3840x2160 or more");
  return false;
}

// 16 lines, about 0.4 % of the pixels of a full-HD screen, a frame, with
// what each frame converts, puts and has the X server draw.
void present_typical_frames(benchmark::State& state, Screen& s) {
  std::int64_t bytes = 0;
  std::int64_t count = 0;
  std::int64_t points = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 16; ++i) s.line(i * 13);
    bytes += s.pending_bytes(&count);
    points += s.pending_points();
    state.ResumeTiming();
    s.show();
  }
  const double frames = double(state.iterations());
  state.counters["converted_bytes_per_frame"] = double(bytes) / frames;
  state.counters["rects_per_frame"] = double(count) / frames;
  state.counters["points_per_frame"] = double(points) / frames;
  state.counters["screen_bytes"] = double(state.range(0)) * double(state.range(1)) * 4;
}

void BM_PresentTypicalFrame(benchmark::State& state) {
  Screen s(int(state.range(0)), int(state.range(1)));
  present_typical_frames(state, s);
}
BENCHMARK(BM_PresentTypicalFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

// The same frame on an X server: the lines go as the server's own drawing.
void BM_PresentTypicalFrameOnX11(benchmark::State& state) {
  if (!on_x11(state)) return;
  Screen s(int(state.range(0)), int(state.range(1)), "x11");
  s.show();  // the log starts with the window up
  present_typical_frames(state, s);
}
BENCHMARK(BM_PresentTypicalFrameOnX11)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

// Colour cycling, nothing drawn: every free entry a new colour (range 0),
// a sixth of them (range 1), or two, as a sweep through the palette sets
// them (range 2). Finding the pixels to recolour is timed.
void present_palette_frames(benchmark::State& state, Screen& s) {
  const int count = state.range(2) == 2 ? 2 : state.range(2) ? 40 : 236;
  std::vector<plat::PaletteEntry> ramp(static_cast<std::size_t>(count));
  std::int64_t bytes = 0;
  std::int64_t rects = 0;
  std::int64_t points = 0;
  int shift = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++shift;
    for (int i = 0; i < count; ++i) ramp[i] = {std::uint8_t(i + shift), std::uint8_t(i * 3 + shift), 9, 0};
    plat::display().set_system_entries(10, count, ramp.data());
    state.ResumeTiming();
    plat::display().changes();
    state.PauseTiming();
    bytes += s.pending_bytes(&rects);
    points += std::int64_t(plat::display().recoloured_points().count());
    state.ResumeTiming();
    s.show();
  }
  state.counters["converted_bytes_per_frame"] = double(bytes) / double(state.iterations());
  state.counters["rects_per_frame"] = double(rects) / double(state.iterations());
  state.counters["points_per_frame"] = double(points) / double(state.iterations());
}

// Every entry, a sixth of them or two, at full HD and 4K.
void palette_steps(benchmark::internal::Benchmark* b) {
  b->Args({1920, 1080, 0})
      ->Args({3840, 2160, 0})
      ->Args({1920, 1080, 1})
      ->Args({3840, 2160, 1})
      ->Args({1920, 1080, 2})
      ->Args({3840, 2160, 2})
      ->Unit(benchmark::kMicrosecond);
}

void BM_PresentPaletteFrame(benchmark::State& state) {
  Screen s(int(state.range(0)), int(state.range(1)));
  present_palette_frames(state, s);
}
BENCHMARK(BM_PresentPaletteFrame)->Apply(palette_steps);

// The same steps on an X server, the recoloured pixels sent through the
// ring: the client's side of it.
void BM_PresentPaletteFrameOnX11(benchmark::State& state) {
  if (!on_x11(state)) return;
  Screen s(int(state.range(0)), int(state.range(1)), "x11");
  present_palette_frames(state, s);
}
BENCHMARK(BM_PresentPaletteFrameOnX11)->Apply(palette_steps);

// Finding the tiles that hold the recoloured entries, alone, on a picture
// of every index: one range of 40 entries (0), or entries scattered over
// more ranges than the fast scan takes (1); most of the screen, which is
// taken whole after a look at an eighth of it. Or (2) one range on a
// picture lit one row in sixteen, none of them in the rows of tiles looked
// at first: half of the tiles, every one looked at.
void BM_FindRecolouredTiles(benchmark::State& state) {
  const int w = int(state.range(0));
  const int h = int(state.range(1));
  std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 37 % 251);
  if (state.range(2) == 2)
    for (int y = 0; y < h; ++y)
      if (y % 16 != 8) std::fill_n(pixels.begin() + std::ptrdiff_t(y) * w, w, std::uint8_t(0));
  std::uint8_t wanted[256] = {};
  for (int i = 0; i < 40; ++i) wanted[state.range(2) == 1 ? 10 + i * 5 : 10 + i] = 1;
  plat::DirtyTiles tiles;
  tiles.reset(w, h);
  for (auto _ : state) {
    tiles.clear();
    tiles.mark_indexes(pixels.data(), wanted);
    benchmark::DoNotOptimize(tiles.any());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h);
}
BENCHMARK(BM_FindRecolouredTiles)
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->Args({3840, 2160, 2})
    ->Unit(benchmark::kMicrosecond);

// The conversion alone, on a row of every index in turn.
void BM_ConvertIndexes(benchmark::State& state) {
  std::vector<std::uint8_t> src(std::size_t(state.range(0)));
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = std::uint8_t(i * 37);
  std::vector<std::uint32_t> out(src.size());
  plat::PixelTable table;
  for (int i = 0; i < 256; ++i) table.pixel[i] = std::uint32_t(i) * 0x010101u;
  table.prepare();
  for (auto _ : state) {
    plat::convert_indexes(src.data(), src.size(), table, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0) * 4);
}
BENCHMARK(BM_ConvertIndexes)->Arg(1920)->Arg(1920 * 1080);

}  // namespace
