// Which parts of the emulated display changed since the last present: a grid
// of small tiles that the drawing marks a rectangle or a line at a time, so
// that presenting converts and uploads only what changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace plat {

// The pixels of a few palette indexes, gathered by entry while their tiles
// are looked for, for a presenter that draws them itself: x and y in turn,
// up to a limit in all.
class IndexPoints {
 public:
  static constexpr int most_entries = 16;

  // Gathers the pixels of the entries flagged in `wanted` (256 flags), at
  // most `limit` of them; false, gathering nothing, for more entries than
  // most_entries or none.
  bool start(const std::uint8_t* wanted, std::size_t limit);
  void clear();
  void add(int x, int y, std::uint8_t index) {
    if (count_ == limit_) {
      full_ = true;
      return;
    }
    ++count_;
    std::vector<std::int16_t>& xy = xy_[group_of_[index]];
    xy.push_back(std::int16_t(x));
    xy.push_back(std::int16_t(y));
  }
  // More pixels than the limit (or a screen taken whole): what was gathered
  // is not all.
  void overflow() { full_ = true; }
  bool full() const { return full_; }

  std::size_t count() const { return count_; }
  int entries() const { return entries_; }
  std::uint8_t index(int entry) const { return index_[entry]; }
  const std::vector<std::int16_t>& points(int entry) const { return xy_[entry]; }

 private:
  std::size_t limit_ = 0;
  std::size_t count_ = 0;
  bool full_ = false;
  int entries_ = 0;
  std::uint8_t index_[most_entries] = {};
  std::uint8_t group_of_[256] = {};
  std::vector<std::int16_t> xy_[most_entries];
};

class DirtyTiles {
 public:
  // Measured under Xvfb on minutes of saving (bench/cpu_vs_peers.sh): the
  // lines drawn are thin, and a tile of 16 x 16 sent about 25 times the
  // pixels that changed; smaller tiles send fewer bytes but more
  // rectangles, each one a request to the X server. 8 x 8 costs least.
  static constexpr int tile_width = 8;
  static constexpr int tile_height = 8;

  // A screen of that size, wholly marked.
  void reset(int width, int height);

  void mark_all();
  // Pixels from (left, top) up to, not including, (right, bottom); the parts
  // off the screen are ignored.
  void mark_rect(const Rect& r);
  // Every pixel a line from (x0, y0) to (x1, y1), both ends included, may
  // set within `clip`: the tiles along it, never its whole bounding box.
  void mark_line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, const Rect& clip);
  // The tiles holding a pixel of a palette index whose flag in `wanted` (256
  // of them) is set, on a picture of the screen's size, row-major; the
  // whole screen once that is more than half of the tiles.
  // With `points`, also gathers those pixels there while it has room.
  void mark_indexes(const std::uint8_t* pixels, const std::uint8_t* wanted, IndexPoints* points = nullptr);
  // Every tile `other` (of the same size) marks.
  void add(const DirtyTiles& other);
  void clear();

  // How many tiles are marked.
  std::size_t marked() const;

  bool any() const { return any_; }
  bool all() const { return all_; }

  // Rectangles in pixels, inside the screen, that together cover every
  // marked tile: runs of marked tiles in a row of tiles, joined across a
  // gap of one tile, and a run carried on down the rows below while they
  // have the same run. Nothing when nothing is marked.
  void rects(std::vector<Rect>* out) const;

 private:
  void mark_tiles(int row, int first, int last);
  std::size_t marked_in(int row) const;  // of the tiles of one row
  std::uint64_t* band(int row) { return tiles_.data() + std::size_t(row) * words_; }
  const std::uint64_t* band(int row) const { return tiles_.data() + std::size_t(row) * words_; }

  int width_ = 0;
  int height_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  // A bit a tile, a row of tiles in `words_` words: presenting looks at
  // every row of tiles each frame, and most of a row is unmarked.
  int words_ = 0;
  std::vector<std::uint64_t> tiles_;
  bool any_ = false;
  bool all_ = false;
  // Kept to spare an allocation a frame.
  mutable std::vector<std::size_t> open_;
  mutable std::vector<std::size_t> next_open_;
};

}  // namespace plat
