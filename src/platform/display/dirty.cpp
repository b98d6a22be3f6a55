// The tile grid of changed pixels.
#include "platform/display/dirty.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Sixteen indexes at a time, in the compiler's vectors (SSE2 on x86, scalar
// code elsewhere): the scan of a whole picture must cost well under its
// conversion, or a palette step saves nothing.
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));

struct Range {
  std::uint8_t first;
  std::uint8_t span;  // last - first
};

// Contiguous runs of flagged entries; false when there are more than fit.
bool ranges_of(const std::uint8_t* wanted, Range* out, int capacity, int* count) {
  *count = 0;
  for (int i = 0; i < 256; ++i) {
    if (!wanted[i]) continue;
    int last = i;
    while (last + 1 < 256 && wanted[last + 1]) ++last;
    if (*count == capacity) return false;
    out[(*count)++] = Range{std::uint8_t(i), std::uint8_t(last - i)};
    i = last;
  }
  return true;
}

}  // namespace

void DirtyTiles::reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = (width_ + tile_width - 1) / tile_width;
  rows_ = (height_ + tile_height - 1) / tile_height;
  tiles_.assign(std::size_t(columns_) * std::size_t(rows_), 0);
  mark_all();
}

void DirtyTiles::mark_all() {
  any_ = !tiles_.empty();
  all_ = any_;
}

void DirtyTiles::clear() {
  if (any_) std::memset(tiles_.data(), 0, tiles_.size());
  any_ = false;
  all_ = false;
}

void DirtyTiles::mark_tiles(int row, int first, int last) {
  std::memset(tiles_.data() + std::size_t(row) * columns_ + first, 1, std::size_t(last - first + 1));
  any_ = true;
}

void DirtyTiles::mark_rect(const Rect& r) {
  if (all_) return;
  const int left = std::max(r.left, 0);
  const int top = std::max(r.top, 0);
  const int right = std::min(r.right, width_);
  const int bottom = std::min(r.bottom, height_);
  if (left >= right || top >= bottom) return;
  const int first = left / tile_width;
  const int last = (right - 1) / tile_width;
  for (int row = top / tile_height; row <= (bottom - 1) / tile_height; ++row) mark_tiles(row, first, last);
}

void DirtyTiles::mark_line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                           const Rect& clip) {
  if (all_) return;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const std::int64_t top = std::max<std::int64_t>({y0, clip.top, 0});
  const std::int64_t bottom = std::min<std::int64_t>({y1, clip.bottom - 1, height_ - 1});
  const std::int64_t clip_left = std::max(clip.left, 0);
  const std::int64_t clip_right = std::min(clip.right, width_) - 1;
  if (top > bottom || clip_left > clip_right) return;
  const std::int64_t dx = x1 - x0;
  const std::int64_t dy = y1 - y0;
  const std::int64_t line_left = std::min(x0, x1);
  const std::int64_t line_right = std::max(x0, x1);
  // Where the ideal line crosses row y, widened by a pixel and a row each
  // way: every pixel a rasterised line sets at row y lies in that range.
  const auto x_at = [&](std::int64_t y) {
    if (dy == 0) return x0;
    y = std::clamp(y, y0, y1);
    const std::int64_t n = (y - y0) * dx;
    // Division rounding towards minus infinity, for either sign of n.
    const std::int64_t q = n / dy - ((n % dy != 0) && ((n < 0) != (dy < 0)) ? 1 : 0);
    return x0 + q;
  };
  for (std::int64_t band = top / tile_height; band <= bottom / tile_height; ++band) {
    const std::int64_t from = std::max(top, band * tile_height);
    const std::int64_t to = std::min(bottom, band * tile_height + tile_height - 1);
    std::int64_t left = line_left;
    std::int64_t right = line_right;
    if (dy != 0) {
      const std::int64_t a = x_at(from - 1);
      const std::int64_t b = x_at(to + 1);
      left = std::max(line_left, std::min(a, b) - 1);
      right = std::min(line_right, std::max(a, b) + 1);
    }
    left = std::max(left, clip_left);
    right = std::min(right, clip_right);
    if (left > right) continue;
    mark_tiles(int(band), int(left / tile_width), int(right / tile_width));
  }
}

namespace {

// The tiles of one row of tiles that hold a wanted index: sixteen columns
// at a time down the band's rows, `N` ranges tested on each vector; the
// columns past the last whole vector through the table.
template <int N>
bool scan_band(const std::uint8_t* p, std::size_t width, int rows, const Range* ranges,
               const std::uint8_t* wanted, std::uint8_t* tiles) {
  constexpr int tw = DirtyTiles::tile_width;
  static_assert(16 % tw == 0 && tw <= 8);
  Bytes16 first[N > 0 ? N : 1];
  Bytes16 span[N > 0 ? N : 1];
  for (int i = 0; i < N; ++i) {
    first[i] = Bytes16{} + ranges[i].first;
    span[i] = Bytes16{} + ranges[i].span;
  }
  bool any = false;
  std::size_t x = 0;
  if (N > 0) {
    for (; x + 16 <= width; x += 16) {
      Bytes16 acc{};
      for (int y = 0; y < rows; ++y) {
        Bytes16 in;
        std::memcpy(&in, p + std::size_t(y) * width + x, 16);
        for (int i = 0; i < N; ++i) acc |= Bytes16((in - first[i]) <= span[i]);
      }
      for (int t = 0; t < 16 / tw; ++t) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, reinterpret_cast<const std::uint8_t*>(&acc) + t * tw, tw);
        if (bits) {
          tiles[(x + std::size_t(t) * tw) / tw] = 1;
          any = true;
        }
      }
    }
  }
  for (; x < width; ++x) {
    std::uint8_t hit = 0;
    for (int y = 0; y < rows; ++y) hit |= wanted[p[std::size_t(y) * width + x]];
    if (hit) {
      tiles[x / tw] = 1;
      any = true;
    }
  }
  return any;
}

}  // namespace

void DirtyTiles::mark_indexes(const std::uint8_t* pixels, const std::uint8_t* wanted) {
  if (all_ || tiles_.empty()) return;
  constexpr int most_ranges = 4;
  Range ranges[most_ranges];
  int count = 0;
  // Too many ranges: every column through the table.
  if (!ranges_of(wanted, ranges, most_ranges, &count)) count = 0;
  else if (count == 0) return;
  const std::size_t w = std::size_t(width_);
  for (int row = 0; row < rows_; ++row) {
    const int top = row * tile_height;
    const int rows = std::min(top + tile_height, height_) - top;
    const std::uint8_t* p = pixels + std::size_t(top) * w;
    std::uint8_t* tiles = tiles_.data() + std::size_t(row) * columns_;
    bool hit = false;
    switch (count) {
      case 1:
        hit = scan_band<1>(p, w, rows, ranges, wanted, tiles);
        break;
      case 2:
        hit = scan_band<2>(p, w, rows, ranges, wanted, tiles);
        break;
      case 3:
        hit = scan_band<3>(p, w, rows, ranges, wanted, tiles);
        break;
      case 4:
        hit = scan_band<4>(p, w, rows, ranges, wanted, tiles);
        break;
      default:
        hit = scan_band<0>(p, w, rows, ranges, wanted, tiles);
        break;
    }
    any_ = any_ || hit;
  }
  // Recolouring most of the screen costs less in one piece than in
  // thousands of small ones (measured in bench/present_bench.cpp).
  std::size_t marked = 0;
  for (std::uint8_t t : tiles_) marked += t;
  if (marked * 2 > tiles_.size()) mark_all();
}

void DirtyTiles::rects(std::vector<Rect>* out) const {
  out->clear();
  if (!any_) return;
  if (all_) {
    out->push_back(Rect{0, 0, width_, height_});
    return;
  }
  // Indexes in `out` of the rectangles that reach down to the row above,
  // left to right, and of those reaching this row.
  std::vector<std::size_t>& above = open_;
  std::vector<std::size_t>& here = next_open_;
  above.clear();
  for (int row = 0; row < rows_; ++row) {
    const std::uint8_t* tiles = tiles_.data() + std::size_t(row) * columns_;
    const int top = row * tile_height;
    const int bottom = std::min(top + tile_height, height_);
    here.clear();
    std::size_t a = 0;
    int c = 0;
    while (c < columns_) {
      if (!tiles[c]) {
        // Most of a row is unmarked: eight tiles at a look.
        std::uint64_t eight = 1;
        if (c + 8 <= columns_) std::memcpy(&eight, tiles + c, 8);
        c += eight == 0 ? 8 : 1;
        continue;
      }
      int end = c + 1;
      for (;;) {
        if (end < columns_ && tiles[end])
          ++end;
        else if (end + 1 < columns_ && tiles[end + 1])
          end += 2;
        else
          break;
      }
      const int left = c * tile_width;
      const int right = std::min(end * tile_width, width_);
      while (a < above.size() && (*out)[above[a]].left < left) ++a;
      if (a < above.size() && (*out)[above[a]].left == left && (*out)[above[a]].right == right) {
        (*out)[above[a]].bottom = bottom;
        here.push_back(above[a++]);
      } else {
        here.push_back(out->size());
        out->push_back(Rect{left, top, right, bottom});
      }
      c = end;
    }
    std::swap(above, here);
  }
}

}  // namespace plat
