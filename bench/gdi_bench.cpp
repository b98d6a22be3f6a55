// Line drawing into the 8-bit framebuffer and conversion of the framebuffer
// for presenting, the two costs that grow with the screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/display/display.h"
#include "platform/gdi.h"

namespace {

struct Line {
  int x0, y0, x1, y1;
};

// Deterministic, so every run draws the same lines.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : s_(seed) {}
  double uniform() {
    s_ = s_ * 1664525u + 1013904223u;
    return double(s_ >> 8) / double(1u << 24);
  }
  int below(int n) { return int(uniform() * n); }

 private:
  std::uint32_t s_;
};

constexpr int screen_w = 1920;
constexpr int screen_h = 1080;
constexpr int line_count = 4096;

// Lines of `length` pixels in random directions, wholly on screen.
std::vector<Line> on_screen_lines(int length) {
  Lcg r(length);
  std::vector<Line> out;
  while (int(out.size()) < line_count) {
    const double a = r.uniform() * 6.283185307179586;
    const int dx = int(std::lround(length * std::cos(a)));
    const int dy = int(std::lround(length * std::sin(a)));
    const int xs = screen_w - std::abs(dx);
    const int ys = screen_h - std::abs(dy);
    if (xs <= 0 || ys <= 0) continue;
    const int x0 = r.below(xs) + (dx < 0 ? -dx : 0);
    const int y0 = r.below(ys) + (dy < 0 ? -dy : 0);
    out.push_back({x0, y0, x0 + dx, y0 + dy});
  }
  return out;
}

// Ends anywhere in +-30000, as 16-bit arithmetic far off screen hands them over.
std::vector<Line> far_lines() {
  Lcg r(7);
  std::vector<Line> out(line_count);
  for (Line& l : out)
    l = {r.below(60000) - 30000, r.below(60000) - 30000, r.below(60000) - 30000, r.below(60000) - 30000};
  return out;
}

std::int64_t pixels_on_screen(const std::vector<Line>& lines) {
  std::int64_t n = 0;
  for (const Line& l : lines) n += std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0));
  return n;
}

// Pixels of a line that land on screen, by walking its major axis over the
// screen's extent (pixel t sits at the nearest minor position, halves away
// from the start).
std::int64_t visible_pixels(const Line& l) {
  const std::int64_t dx = l.x1 - l.x0, dy = l.y1 - l.y0;
  const bool x_major = std::abs(dx) >= std::abs(dy);
  const std::int64_t da = x_major ? std::abs(dx) : std::abs(dy);
  const std::int64_t db = x_major ? std::abs(dy) : std::abs(dx);
  const int sa = (x_major ? dx : dy) < 0 ? -1 : 1;
  const int sb = (x_major ? dy : dx) < 0 ? -1 : 1;
  const std::int64_t a0 = x_major ? l.x0 : l.y0, b0 = x_major ? l.y0 : l.x0;
  const std::int64_t a_size = x_major ? screen_w : screen_h, b_size = x_major ? screen_h : screen_w;
  std::int64_t n = 0;
  for (std::int64_t a = 0; a < a_size; ++a) {
    const std::int64_t t = (a - a0) * sa;
    if (t < 0 || t >= da) continue;
    const std::int64_t b = b0 + sb * ((2 * t * db + da) / (2 * da));
    n += b >= 0 && b < b_size;
  }
  return n;
}

class Screen {
 public:
  explicit Screen(int bits = 8) {
    plat::display().reset({screen_w, screen_h, bits});
    dc = plat::get_dc(0);
  }
  ~Screen() { plat::release_dc(0, dc); }
  plat::Hdc dc;
};

// Draws the lines over and over with one pen selected throughout.
template <typename Lines>
void draw_with_one_pen(benchmark::State& state, const Screen& s, const Lines& lines, int colour) {
  const plat::Hpen pen = plat::create_pen(plat::PS_SOLID, 1, plat::palette_index(colour));
  const plat::Hgdiobj old = plat::select_object(s.dc, pen);
  std::size_t i = 0;
  for (auto _ : state) {
    const Line& l = lines[i++ & (line_count - 1)];
    plat::move_to(s.dc, l.x0, l.y0);
    plat::line_to(s.dc, l.x1, l.y1);
  }
  plat::select_object(s.dc, old);
  plat::delete_object(pen);
}

void BM_LinesOnePen(benchmark::State& state) {
  Screen s;
  const auto lines = on_screen_lines(int(state.range(0)));
  draw_with_one_pen(state, s, lines, 3);
  benchmark::DoNotOptimize(plat::display().index_pixels()[0]);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * pixels_on_screen(lines) / line_count);
  state.SetLabel("pixels");
}
BENCHMARK(BM_LinesOnePen)->Arg(10)->Arg(100)->Arg(1000);

// The saver's way: a pen made, selected, used once and deleted per line.
void BM_LinesPenPerLine(benchmark::State& state) {
  Screen s;
  const auto lines = on_screen_lines(int(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    const Line& l = lines[i & (line_count - 1)];
    const plat::Hpen pen = plat::create_pen(plat::PS_SOLID, 1, plat::palette_index(int(i % 236)));
    const plat::Hgdiobj old = plat::select_object(s.dc, pen);
    plat::move_to(s.dc, l.x0, l.y0);
    plat::line_to(s.dc, l.x1, l.y1);
    plat::select_object(s.dc, old);
    plat::delete_object(pen);
    ++i;
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * pixels_on_screen(lines) / line_count);
  state.SetLabel("pixels");
}
BENCHMARK(BM_LinesPenPerLine)->Arg(10)->Arg(100)->Arg(1000);

// Mostly off screen: items are lines; the visible pixels are counted as well.
void BM_LinesFarOff(benchmark::State& state) {
  Screen s;
  const auto lines = far_lines();
  std::int64_t visible = 0;
  for (const Line& l : lines) visible += visible_pixels(l);
  draw_with_one_pen(state, s, lines, 2);
  state.SetItemsProcessed(std::int64_t(state.iterations()));
  state.counters["visible_px"] = benchmark::Counter(double(state.iterations()) * double(visible) / line_count,
                                                    benchmark::Counter::kIsRate);
  state.SetLabel("lines");
}
BENCHMARK(BM_LinesFarOff);

void BM_ToXrgb(benchmark::State& state) {
  const int w = int(state.range(0));
  const int h = int(state.range(1));
  plat::display().reset({w, h, int(state.range(2))});
  std::vector<std::uint32_t> out(std::size_t(w) * h);
  for (auto _ : state) {
    plat::display().to_xrgb(out.data(), w);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_ToXrgb)
    ->Args({1920, 1080, 8})
    ->Args({3840, 2160, 8})
    ->Args({1920, 1080, 24})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
