// The animation driver: the saver window's paint cycle and the rotation of
// the effects, one a minute.
#include <cstdint>

#include "app/app.h"
#include "effects/epicycles.h"
#include "effects/reflections.h"
#include "gfx/dc.h"
#include "gfx/palette.h"
#include "lib/date.h"
#include "lib/report.h"
#include "platform/user.h"
#include "saver/savewin.h"
#include "saver/trace.h"

namespace {

constexpr const char* source = "savewin2";

// The effect numbers, as each effect's kind() reports them.
constexpr std::int16_t reflections_kind = 1;
constexpr std::int16_t epicycles_kind = 2;

}  // namespace

// One turn of the paint cycle. Waiting input goes first; the cycle keeps
// itself going by marking the window again, and stops while paused.
void SaveWin::paint(PaintDC& dc) {
  // The window is still painted while the prompt or a dialog is up over it,
  // and their pointer must stay: it is hidden again once they are gone.
  if (hide_mouse == 1 && modal_input == 0 && plat::get_cursor() != 0) show_cursor(0);
  plat::Msg msg;
  if (!plat::peek_message(&msg, 0, 0, 0, plat::PM_NOREMOVE)) {
    if (current_saver == nullptr || current_saver->done) {
      next_saver();
      if (pause_state == 1) pause_state = 2;
    }
    if (animating == 0 || pause_state == 2) return;
    current_saver->run_step(dc);
  }
  plat::invalidate_rect(hwnd, nullptr, false);
}

// The screen took another size (the page's window changed): the saver
// covers it again and the next effect starts at once, drawn for the new size
// on the black screen the change left.
int SaveWin::on_display_change(int, int, int) {
  screen.read_size();
  plat::set_window_pos(hwnd, 0, 0, 0, screen.width + 1, screen.height + 1, plat::SWP_NOZORDER);
  if (current_saver) current_saver->done = 1;
  plat::invalidate_rect(hwnd, nullptr, false);
  return 1;
}

void SaveWin::next_saver() {
  if (trace_on()) report(trace_channel, "%s line %d", source, 94);
  ++run_count;

  if (current_saver != nullptr) {
    if (tracing == 1) {
      // Unless asked to keep it, the trace holds the story of the next effect only.
      if (keep_trace == 0 && has_option(opt::keep_trace) == nullptr && pause_state == 0) delete_trace_file();
      const Palette& palette = *screen.palette;
      const ft_Date now;
      report(trace_channel, "%s, %s, %s, %lu, %d x %d, %d, %d, %lu", now.text(), version.text(), "16b",
             static_cast<unsigned long>(std::uint32_t(app.rand.seed())), int(screen.width),
             int(screen.height), int(palette.num_colours), int(palette.bits_pixel),
             static_cast<unsigned long>(run_count));
      if (dev_mode) {
        report(trace_channel, "rgb %d %d %d", int(palette.skew[0]), int(palette.skew[1]),
               int(palette.skew[2]));
      }
    }
    delete current_saver;
    current_saver = nullptr;
    screen.palette->generate();
  }

  const char* prior = has_option(opt::prior);
  if (prior != nullptr && t_done == 0) {
    // Moves the generator to just after a value that an earlier trace showed.
    draw_until(option_value(prior));
    t_done = 1;
  } else {
    const std::int32_t prior_rand = app.rand.next();
    if (trace_on()) TraceStream() << source << " line " << 166 << " : prior_rand = " << prior_rand;
  }

  if (trace_on()) {
    const std::uint32_t dur = (std::uint32_t(now_ms()) - std::uint32_t(run_start_ms)) / 60000u;
    TraceStream() << source << " line " << 173 << " : dur = " << dur;
  }

  const std::int16_t svr = run_count <= 1 ? reflections_kind : std::int16_t(1 + app.rand.pick(2, 2));
  if (trace_on()) TraceStream() << source << " line " << 178 << " : svr = " << svr;

  if (svr == epicycles_kind) {
    current_saver = new Epicycles;
  } else {
    current_saver = new Reflections;
  }

  if (trace_on()) {
    TraceStream() << source << " line " << 194
                  << " : swin->no_msg() << \"\\r\\n\" << *current_saver = " << no_msg() << "\r\n"
                  << *current_saver;
  }
}
