// The effect base class: generator, lifetime, colour cycling and the frame
// around each drawing turn.
#include "effects/saver2.h"

#include <cmath>

#include "app/app.h"
#include "gfx/dc.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "saver/savewin.h"
#include "saver/trace.h"

namespace {

// New effects cycle colours only while the saver window allows it; the hot key
// "n" switches this.
bool colour_cycling_allowed() { return swin == nullptr || swin->colour_cycling != 0; }

}  // namespace

bool Saver::msg_waiting() {
  if (swin != nullptr) return swin->no_msg() == 0;
  plat::Msg msg;
  return plat::peek_message(&msg, 0, 0, 0, plat::PM_NOREMOVE);
}

plat::Hwnd Saver::queue_window() { return swin != nullptr ? swin->hwnd : 0; }

// The order of the draws below fixes every later parameter of the effect: the
// seeds in the trace reproduce a run only while it stays exactly like this.
Saver::Saver() : rand(app.rand.next()), fractions(saver_fraction_count) {
  const Palette& palette = *screen.palette;
  const std::int16_t n = palette.num_colours;

  start_ms = now_ms();
  if (trace_on())
    TraceStream() << "saver2"
                  << " line " << 49 << " : rand.seed() = " << rand.seed();
  done = 0;
  for (int i = 0; i < saver_fraction_count; ++i) fractions[i] = float(rand.uniform());

  if (rand.uniform() >= 0.5 && palette.use_palette && colour_cycling_allowed() && palette.palette_device) {
    cycle_dir = std::int16_t(rand.uniform() * 3.0);
  } else {
    cycle_dir = 0;
  }
  cycle_range = Range(0, std::int16_t(n - 1));
  cycle_period = std::int16_t(std::int32_t(rand.uniform() * 10.0) + std::int16_t(palette.band_count));
  cycle_countdown = cycle_period;
  const long double u1 = rand.uniform();
  const long double u2 = rand.uniform();
  flip_period = std::int32_t((long double)(std::int32_t(10) * n) * u1 * u2);
  flip_countdown = flip_period;

  if (trace_on()) {
    TraceStream() << "saver2"
                  << " line " << 85 << " : swin->no_msg() = " << (swin->no_msg() ? 1 : 0);
  }
}

Saver::~Saver() = default;

void Saver::run_step(PaintDC& context) {
  if (context.hdc == 0) return;
  dc = &context;
  context.select_palette(*screen.palette);
  step();
  context.restore_pen();
  context.restore_brush();
  context.restore_font();
}

std::int16_t Saver::time_up() {
  const std::int32_t elapsed = std::int32_t(std::uint32_t(now_ms()) - std::uint32_t(start_ms));
  const float minutes = float(elapsed / 60000.0);
  if (minutes > 1.0f) {
    done = 1;
    return 1;
  }
  return 0;
}

void Saver::cycle_colours() {
  if (cycle_dir == 0) return;
  if (cycle_countdown-- != 0) return;
  const std::int32_t before = flip_countdown;
  flip_countdown = std::int32_t(std::uint32_t(flip_countdown) - 1u);
  if (before == 0 && time_up() == 0) {
    cycle_dir = cycle_dir == 1 ? 2 : 1;
    flip_countdown = flip_period;
  }
  screen.palette->rotate(cycle_dir, cycle_range);
  cycle_countdown = cycle_period;
}

std::ostream& Saver::print(std::ostream& os) const {
  const std::uint32_t free_memory = plat::get_free_space();
  return os << " s " << kind() << " gdi " << plat::get_free_system_resources(plat::GFSR_GDIRESOURCES)
            << " mem " << free_memory << " "
            << " seed " << rand.seed() << " " << cycle_period;
}
