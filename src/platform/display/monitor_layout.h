// How the emulated display is spread over the monitors while saving: the
// choice of layout, the size of the display it needs, the part each monitor
// shows and where that lands on it. No SDL here, so that it can be tried on
// made-up monitors.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/types.h"

namespace plat {

enum class MonitorLayout {
  each,     // the one picture on every monitor, fitted to each
  span,     // one picture over all monitors together
  primary,  // the picture on the primary monitor, the others black
};

// "each", "span" or "primary"; null or empty is `each`. False, with `out`
// untouched, for anything else.
bool parse_monitor_layout(const char* text, MonitorLayout* out);

struct LayoutPlan {
  int width = 0;  // the emulated display
  int height = 0;
  // For each monitor, in the order given, the part of the display it shows;
  // an empty rectangle leaves that monitor black.
  std::vector<Rect> sources;
};

// The monitors worth a window of their own: one that overlaps an earlier
// one (a mirrored output, or a second X screen that SDL places at the same
// spot) adds nothing that can be shown, and is left out.
std::vector<Rect> distinct_monitors(const std::vector<Rect>& monitors);

// `monitors` in desktop pixels; `primary` indexes it. A display size of 0
// takes the size the layout needs, at most `max_side` a side; another size is
// kept, and a span then shares it out in proportion.
LayoutPlan plan_layout(const std::vector<Rect>& monitors, std::size_t primary, MonitorLayout layout,
                       int display_width, int display_height, int max_side);

// Where a picture of `width` x `height` goes in `area`: as large as fits with
// its proportions kept, centred.
Rect fit_into(int width, int height, const Rect& area);

// The pixel of `source` that a point of `shown` (the rectangle `source` is
// drawn into) shows; points outside `shown` give its nearest edge.
Point source_point(const Rect& source, const Rect& shown, int x, int y);

}  // namespace plat
