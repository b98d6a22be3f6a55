// The layout of the emulated display over the monitors.
#include "platform/display/monitor_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/display/rect.h"

namespace plat {

namespace {

// `v` of a range of `from` brought to a range of `to`, rounded down.
int scale(int v, int from, int to) { return from > 0 ? int(std::int64_t(v) * to / from) : 0; }

}  // namespace

bool parse_monitor_layout(const char* text, MonitorLayout* out) {
  if (!text || !*text || std::strcmp(text, "each") == 0) {
    *out = MonitorLayout::each;
  } else if (std::strcmp(text, "span") == 0) {
    *out = MonitorLayout::span;
  } else if (std::strcmp(text, "primary") == 0) {
    *out = MonitorLayout::primary;
  } else {
    return false;
  }
  return true;
}

std::vector<Rect> distinct_monitors(const std::vector<Rect>& monitors) {
  std::vector<Rect> out;
  for (const Rect& m : monitors) {
    if (m.right <= m.left || m.bottom <= m.top) continue;
    // Compared only with the monitors already kept, so of an overlapping pair the earlier wins.
    // Edges that merely touch, such as 0 to 1920 beside 1920 to 3840, do not overlap.
    bool overlaps = false;
    for (const Rect& o : out)
      overlaps = overlaps || (m.left < o.right && o.left < m.right && m.top < o.bottom && o.top < m.bottom);
    if (!overlaps) out.push_back(m);
  }
  return out;
}

LayoutPlan plan_layout(const std::vector<Rect>& monitors, std::size_t primary, MonitorLayout layout,
                       int display_width, int display_height, int max_side) {
  LayoutPlan plan;
  if (monitors.empty()) return plan;
  if (primary >= monitors.size()) primary = 0;
  // A display size counts only when both sides are given.
  const bool sized = display_width > 0 && display_height > 0;
  if (layout == MonitorLayout::span) {
    Rect all = monitors[0];
    for (const Rect& m : monitors) {
      all.left = std::min(all.left, m.left);
      all.top = std::min(all.top, m.top);
      all.right = std::max(all.right, m.right);
      all.bottom = std::max(all.bottom, m.bottom);
    }
    const int all_w = width_of(all);
    const int all_h = height_of(all);
    plan.width = sized ? display_width : all_w;
    plan.height = sized ? display_height : all_h;
    if (plan.width > max_side || plan.height > max_side) {
      // Too large a desktop for one display: the same picture, smaller.
      const Rect fitted = fit_into(all_w, all_h, Rect{0, 0, max_side, max_side});
      // A desktop of 5120 x 1440 with a limit of 2048 becomes 2048 x 576.
      plan.width = width_of(fitted);
      plan.height = height_of(fitted);
    }
    // Offsets are taken from the corner of the whole, since monitors may have negative
    // coordinates. Neighbours scale their common edge alike, so no gap opens: on a 640 wide
    // display, two 1920 wide monitors side by side get 0 to 320 and 320 to 640.
    for (const Rect& m : monitors) {
      plan.sources.push_back(
          Rect{scale(m.left - all.left, all_w, plan.width), scale(m.top - all.top, all_h, plan.height),
               scale(m.right - all.left, all_w, plan.width), scale(m.bottom - all.top, all_h, plan.height)});
    }
    return plan;
  }
  const Rect& main = monitors[primary];
  plan.width = sized ? display_width : std::min(width_of(main), max_side);
  plan.height = sized ? display_height : std::min(height_of(main), max_side);
  const Rect whole{0, 0, plan.width, plan.height};
  // Keeps one source per monitor, in order, even for those left black.
  for (std::size_t i = 0; i < monitors.size(); ++i)
    plan.sources.push_back(layout == MonitorLayout::each || i == primary ? whole : Rect{});
  return plan;
}

Rect fit_into(int width, int height, const Rect& area) {
  const int aw = width_of(area);
  const int ah = height_of(area);
  if (width <= 0 || height <= 0 || aw <= 0 || ah <= 0) return Rect{area.left, area.top, area.left, area.top};
  // Starts from the full area and shrinks one side. For 640 x 480 in 1920 x 1080 the width becomes
  // 1080 * 640 / 480 = 1440, with 240 left free on each side. Neither side drops below 1.
  int w = aw;
  int h = ah;
  // Compare width/height with aw/ah without rounding.
  if (std::int64_t(width) * ah > std::int64_t(aw) * height)
    h = std::max(1, int(std::int64_t(aw) * height / width));
  else
    w = std::max(1, int(std::int64_t(ah) * width / height));
  const int left = area.left + (aw - w) / 2;
  const int top = area.top + (ah - h) / 2;
  return Rect{left, top, left + w, top + h};
}

Point source_point(const Rect& source, const Rect& shown, int x, int y) {
  const int sw = width_of(source);
  const int sh = height_of(source);
  const int dw = width_of(shown);
  const int dh = height_of(shown);
  // The inner max keeps the upper limit at 0 for an empty `shown`, as clamping needs an ordered
  // range.
  x = std::clamp(x - shown.left, 0, std::max(dw - 1, 0));
  y = std::clamp(y - shown.top, 0, std::max(dh - 1, 0));
  // Rounding down keeps the last point inside: with 640 pixels shown 1440 wide, x = 1439 gives
  // 639.
  const int px = source.left + (dw > 0 ? scale(x, dw, sw) : 0);
  const int py = source.top + (dh > 0 ? scale(y, dh, sh) : 0);
  // An empty source yields its top left corner.
  return Point{std::int16_t(std::clamp(px, source.left, std::max(source.right - 1, source.left))),
               std::int16_t(std::clamp(py, source.top, std::max(source.bottom - 1, source.top)))};
}

}  // namespace plat
