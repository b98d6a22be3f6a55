// The tile grid of changed pixels.
#include "platform/display/dirty.h"

#include <algorithm>
#include <cstring>

#include "platform/display/byte_permutes.h"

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

void set_bit(std::uint64_t* words, std::size_t i) { words[i >> 6] |= std::uint64_t(1) << (i & 63); }
bool bit(const std::uint64_t* words, int i) { return (words[i >> 6] >> (i & 63)) & 1; }

// The first bit at or after `from` that is set (or, for `clear`, not set);
// `count` when there is none before it.
template <bool clear>
int next_bit(const std::uint64_t* words, int from, int count) {
  if (from >= count) return count;
  int i = from >> 6;
  const int last = (count - 1) >> 6;
  std::uint64_t w = (clear ? ~words[i] : words[i]) & (~std::uint64_t(0) << (from & 63));
  while (!w) {
    if (++i > last) return count;
    w = clear ? ~words[i] : words[i];
  }
  return std::min(count, i * 64 + __builtin_ctzll(w));
}

}  // namespace

bool IndexPoints::start(const std::uint8_t* wanted, std::size_t limit) {
  clear();
  // What the entries' lists keep for the next time stays within twice the
  // limit; past that (other entries held the pixels each time) it goes.
  std::size_t kept = 0;
  for (const std::vector<std::int16_t>& xy : xy_) kept += xy.capacity() / 2;
  if (kept > 2 * limit)
    for (std::vector<std::int16_t>& xy : xy_) std::vector<std::int16_t>().swap(xy);
  std::memset(group_of_, 0, sizeof group_of_);
  for (int i = 0; i < 256; ++i) {
    if (!wanted[i]) continue;
    if (entries_ == most_entries) {
      clear();
      return false;
    }
    group_of_[i] = std::uint8_t(entries_);
    index_[entries_++] = std::uint8_t(i);
  }
  limit_ = limit;
  return entries_ > 0;
}

void IndexPoints::clear() {
  for (std::vector<std::int16_t>& xy : xy_) xy.clear();
  entries_ = 0;
  count_ = 0;
  limit_ = 0;
  full_ = false;
}

void DirtyTiles::reset(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  columns_ = (width_ + tile_width - 1) / tile_width;
  rows_ = (height_ + tile_height - 1) / tile_height;
  words_ = (columns_ + 63) / 64;
  tiles_.assign(std::size_t(words_) * std::size_t(rows_), 0);
  mark_all();
}

void DirtyTiles::mark_all() {
  any_ = !tiles_.empty();
  all_ = any_;
}

void DirtyTiles::clear() {
  if (any_) std::fill(tiles_.begin(), tiles_.end(), 0);
  any_ = false;
  all_ = false;
}

void DirtyTiles::mark_tiles(int row, int first, int last) {
  std::uint64_t* w = band(row);
  const int a = first >> 6;
  const int b = last >> 6;
  const std::uint64_t from_first = ~std::uint64_t(0) << (first & 63);
  const std::uint64_t to_last = ~std::uint64_t(0) >> (63 - (last & 63));
  if (a == b) {
    w[a] |= from_first & to_last;
  } else {
    w[a] |= from_first;
    for (int i = a + 1; i < b; ++i) w[i] = ~std::uint64_t(0);
    w[b] |= to_last;
  }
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

// Where the scans below gather the wanted pixels of a band `top` rows down:
// nowhere once they are more than there is room for.
struct Gather {
  IndexPoints* points;
  int top;
  explicit operator bool() const { return points != nullptr; }
  void add(const std::uint8_t* p, std::size_t width, std::size_t x, int y) {
    points->add(int(x), top + y, p[std::size_t(y) * width + x]);
    if (points->full()) points = nullptr;
  }
};

// The tiles of one row of tiles that hold a wanted index, from column `x`
// on, a column at a time through the table.
bool scan_columns(const std::uint8_t* p, std::size_t width, int rows, std::size_t x,
                  const std::uint8_t* wanted, std::uint64_t* tiles, Gather& gather) {
  bool any = false;
  for (; x < width; ++x) {
    std::uint8_t hit = 0;
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t flag = wanted[p[std::size_t(y) * width + x]];
      hit |= flag;
      if (flag && gather) gather.add(p, width, x, y);
    }
    if (hit) {
      set_bit(tiles, x / DirtyTiles::tile_width);
      any = true;
    }
  }
  return any;
}

// The same, sixteen columns at a time down the band's rows, `N` ranges
// tested on each vector; the columns past the last whole vector as above.
template <int N>
bool scan_band(const std::uint8_t* p, std::size_t width, int rows, const Range* ranges,
               const std::uint8_t* wanted, std::uint64_t* tiles, Gather& gather) {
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
        Bytes16 hit{};
        for (int i = 0; i < N; ++i) hit |= Bytes16((in - first[i]) <= span[i]);
        acc |= hit;
        if (gather)
          for (int b = 0; b < 16; ++b)
            if (hit[b] && gather) gather.add(p, width, x + std::size_t(b), y);
      }
      for (int t = 0; t < 16 / tw; ++t) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, reinterpret_cast<const std::uint8_t*>(&acc) + t * tw, tw);
        if (bits) {
          set_bit(tiles, (x + std::size_t(t) * tw) / tw);
          any = true;
        }
      }
    }
  }
  return scan_columns(p, width, rows, x, wanted, tiles, gather) || any;
}

#ifdef ORVALE_BYTE_PERMUTES
// The same with byte permutes: 64 columns, eight tiles, at a time through
// the table itself, whatever its ranges.
ORVALE_PERMUTES_TARGET bool scan_band_permuted(const std::uint8_t* p, std::size_t width, int rows,
                                               const std::uint8_t* wanted, std::uint64_t* tiles,
                                               Gather& gather) {
  constexpr int tw = DirtyTiles::tile_width;
  static_assert(tw == 8, "a 64-bit lane a tile");
  const ByteTable table = load_byte_table(wanted);
  bool any = false;
  std::size_t x = 0;
  for (; x + 64 <= width; x += 64) {
    __m512i acc = _mm512_setzero_si512();
    for (int y = 0; y < rows; ++y) {
      const __m512i hit = look_up(table, _mm512_loadu_si512(p + std::size_t(y) * width + x));
      acc = _mm512_or_si512(acc, hit);
      if (!gather) continue;
      for (std::uint64_t bits = _mm512_test_epi8_mask(hit, hit); bits && gather; bits &= bits - 1)
        gather.add(p, width, x + std::size_t(__builtin_ctzll(bits)), y);
    }
    const std::uint64_t hit = _mm512_test_epi64_mask(acc, acc);
    if (hit) {
      const std::size_t tile = x / tw;  // a multiple of eight: the bits share a word
      tiles[tile >> 6] |= hit << (tile & 63);
      any = true;
    }
  }
  return scan_columns(p, width, rows, x, wanted, tiles, gather) || any;
}
#endif

}  // namespace

void DirtyTiles::mark_indexes(const std::uint8_t* pixels, const std::uint8_t* wanted, IndexPoints* points) {
  if (all_ || tiles_.empty()) {
    if (points) points->overflow();
    return;
  }
  constexpr int most_ranges = 4;
  Range ranges[most_ranges];
  int count = 0;
  // Too many ranges: every column through the table.
  if (!ranges_of(wanted, ranges, most_ranges, &count)) count = 0;
  else if (count == 0) return;
  const std::size_t w = std::size_t(width_);
#ifdef ORVALE_BYTE_PERMUTES
  const bool permutes = byte_permutes();
#endif
  const auto scan = [&](int row) {
    const int top = row * tile_height;
    const int rows = std::min(top + tile_height, height_) - top;
    const std::uint8_t* p = pixels + std::size_t(top) * w;
    std::uint64_t* tiles = band(row);
    Gather gather{points && !points->full() ? points : nullptr, top};
    bool hit = false;
#ifdef ORVALE_BYTE_PERMUTES
    if (permutes) {
      any_ = scan_band_permuted(p, w, rows, wanted, tiles, gather) || any_;
      return;
    }
#endif
    switch (count) {
      case 1:
        hit = scan_band<1>(p, w, rows, ranges, wanted, tiles, gather);
        break;
      case 2:
        hit = scan_band<2>(p, w, rows, ranges, wanted, tiles, gather);
        break;
      case 3:
        hit = scan_band<3>(p, w, rows, ranges, wanted, tiles, gather);
        break;
      case 4:
        hit = scan_band<4>(p, w, rows, ranges, wanted, tiles, gather);
        break;
      default:
        hit = scan_band<0>(p, w, rows, ranges, wanted, tiles, gather);
        break;
    }
    any_ = any_ || hit;
  };
  // Recolouring most of the screen costs less in one piece than in
  // thousands of small ones (measured in bench/present_bench.cpp). Cycling
  // the whole palette recolours most of it at every step: every eighth row
  // of tiles first, and when three in four of their tiles are marked, the
  // whole screen without looking at the rest.
  constexpr int sample_every = 8;
  const bool sampled = rows_ >= 2 * sample_every;
  if (sampled) {
    std::size_t hits = 0, seen = 0;
    for (int row = 0; row < rows_; row += sample_every) {
      scan(row);
      hits += marked_in(row);
      seen += std::size_t(columns_);
    }
    if (hits * 4 > seen * 3) {
      mark_all();
      if (points) points->overflow();
      return;
    }
  }
  for (int row = 0; row < rows_; ++row)
    if (!sampled || row % sample_every != 0) scan(row);
  if (marked() * 2 > std::size_t(columns_) * std::size_t(rows_)) {
    mark_all();
    if (points) points->overflow();
  }
}

void DirtyTiles::add(const DirtyTiles& other) {
  if (!other.any_ || all_) return;
  if (other.all_ || tiles_.size() != other.tiles_.size()) {
    mark_all();
    return;
  }
  for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i] |= other.tiles_[i];
  any_ = true;
}

std::size_t DirtyTiles::marked_in(int row) const {
  std::size_t n = 0;
  for (int i = 0; i < words_; ++i) n += std::size_t(__builtin_popcountll(band(row)[i]));
  return n;
}

std::size_t DirtyTiles::marked() const {
  if (all_) return std::size_t(columns_) * std::size_t(rows_);
  std::size_t n = 0;
  for (int row = 0; row < rows_; ++row) n += marked_in(row);
  return n;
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
    const std::uint64_t* tiles = band(row);
    const int top = row * tile_height;
    const int bottom = std::min(top + tile_height, height_);
    here.clear();
    std::size_t a = 0;
    for (int c = next_bit<false>(tiles, 0, columns_); c < columns_; c = next_bit<false>(tiles, c, columns_)) {
      int end = next_bit<true>(tiles, c, columns_);
      while (end + 1 < columns_ && bit(tiles, end + 1)) end = next_bit<true>(tiles, end + 1, columns_);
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
