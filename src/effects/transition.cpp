// The start transition of an effect: now and then the old picture is wiped or
// faded away through the palette, and the screen cleared, before drawing begins.
#include <cstdint>

#include "effects/reflections.h"
#include "gfx/colour.h"
#include "gfx/dc.h"
#include "gfx/palette.h"
#include "platform/types.h"
#include "platform/user.h"
#include "saver/savewin.h"

namespace {

// The first two effects of a run draw on the black screen the window starts
// with, so only later ones may clear it.
constexpr std::uint32_t last_effect_without_transition = 2;
// One effect in five starts with a transition.
constexpr long double transition_chance = 0.2;
// Below this draw the palette is wiped entry by entry, else faded.
constexpr long double wipe_chance = 0.5;

// The whole wipe takes about this long, whatever the number of entries; each
// entry waits its share. The wait blocks and ends at once on input.
constexpr std::uint32_t wipe_us = 1'000'000;
// A fade needs at most 255 passes; waiting this long after each keeps the
// longest fade to about a second and a half, so that it is seen at all.
constexpr std::uint32_t fade_pass_us = 6'000;

std::uint32_t rgb_value(int r, int g, int b) {
  return true_colour ? plat::rgb(r, g, b) : plat::palette_rgb(r, g, b);
}

// Entries turn to bg one after another, until the last or until a message waits.
void wipe(Palette& palette, const Colour& bg) {
  const std::int16_t n = palette.num_colours;
  const std::uint32_t per_entry_us = std::uint32_t(timed_length_us(wipe_us) / std::uint32_t(n));
  for (std::int16_t e = 0; e < n && !Saver::msg_waiting(); ++e) {
    palette.set_entry(e, bg, true);
    if (plat::wait_message_for(Saver::queue_window(), per_entry_us)) return;
  }
}

// Every entry moves one unit per channel toward bg in each pass, until a pass
// changes nothing or a message waits.
void fade(Palette& palette, const Colour& bg) {
  const std::int16_t n = palette.num_colours;
  const int red = bg.red(), green = bg.green(), blue = bg.blue();
  for (;;) {
    bool changed = false;
    for (std::int16_t e = 0; e < n; ++e) {
      const Colour c(palette.colour_at(e));
      const int r = c.red(), g = c.green(), b = c.blue();
      if (r == red && g == green && b == blue) continue;
      const Colour nearer(rgb_value(r + sign(std::int16_t(red - r)), g + sign(std::int16_t(green - g)),
                                    b + sign(std::int16_t(blue - b))));
      palette.set_entry(e, nearer, true);
      changed = true;
      if (Saver::msg_waiting()) return;
    }
    if (!changed) return;
    if (plat::wait_message_for(Saver::queue_window(), fade_pass_us)) return;
  }
}

}  // namespace

void Reflections::transition() {
  if (transition_done) return;
  // Not marked done: the test is simply repeated, with the same outcome.
  if (run_count <= last_effect_without_transition) return;
  transition_done = 1;

  Palette& palette = *screen.palette;
  const Colour bg = background();
  if (rand.uniform() >= transition_chance) return;

  // The second draw is made only where the palette can be animated.
  if (palette.palette_device) {
    if (rand.uniform() < wipe_chance) {
      wipe(palette, bg);
    } else {
      fade(palette, bg);
    }
  }

  // Once begun, the transition always ends on a cleared screen with the
  // palette's colours back, even when input cut the wipe or fade short. While
  // the palette is in use bg is the last entry, so the fill shows its colour
  // as restored.
  Brush brush(bg);
  if (dc != nullptr) dc->fill_screen(brush);
  palette.restore();
}
