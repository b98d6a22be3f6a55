// Rectangle arithmetic for the platform's own use: right and bottom are
// excluded, and a rectangle with no width or no height is empty.
#pragma once

#include <algorithm>

#include "platform/types.h"

namespace plat {

inline int width_of(const Rect& r) { return r.right - r.left; }
inline int height_of(const Rect& r) { return r.bottom - r.top; }
inline bool empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

inline bool same_rect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The part both cover; empty when they do not meet.
inline Rect intersect(const Rect& a, const Rect& b) {
  return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// The smallest rectangle holding both.
inline Rect unite(const Rect& a, const Rect& b) {
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

}  // namespace plat
