// The emulated display: framebuffer, system palette and conversion for the
// backends. PNG snapshots are linux/png.cpp.
#include "platform/display/display.h"

#include "platform/display/byte_permutes.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace plat {

namespace {

constexpr PaletteEntry static_table[Display::reserved] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

constexpr PaletteEntry fixed_table[16] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},   {0, 128, 0, 0},   {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},   {0, 255, 0, 0},   {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0}, {0, 255, 255, 0}, {255, 255, 255, 0},
};

bool same_colour(const PaletteEntry& a, const PaletteEntry& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Decimal digits at p, which moves past them; false for none or a value past limit.
bool read_number(const char*& p, int limit, int* out) {
  if (*p < '0' || *p > '9') return false;
  long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    if (v > limit) return false;
    ++p;
  }
  *out = int(v);
  return true;
}

}  // namespace

const PaletteEntry* Display::static_colours() { return static_table; }
const PaletteEntry* Display::fixed_colours() { return fixed_table; }

bool parse_display_spec(const char* text, DisplaySpec* spec) {
  if (!text || !spec) return false;
  const char* p = text;
  DisplaySpec s = *spec;
  if (!read_number(p, Display::max_side, &s.width)) return false;
  if (*p != 'x' && *p != 'X') return false;
  ++p;
  if (!read_number(p, Display::max_side, &s.height)) return false;
  if (*p == 'x' || *p == 'X') {
    ++p;
    if (!read_number(p, 24, &s.bits)) return false;
  }
  if (*p != '\0') return false;
  if (s.width < 1 || s.height < 1) return false;
  if (s.bits != 4 && s.bits != 8 && s.bits != 24) return false;
  *spec = s;
  return true;
}

namespace {
constexpr std::size_t huge_page = std::size_t(2) << 20;

// Recoloured pixels are logged rather than their tiles marked while they are
// at most a 128th of the screen (their lists then hold at most a 32nd of a
// byte a pixel, and keep no more than twice that) and their tiles hold at
// least eight times as many pixels: the X server draws a point for about
// what it copies of eight pixels of tiles scattered over the screen, with
// their conversion (bench/cpu_vs_peers.sh, a palette sweep over lines at 4K).
constexpr std::size_t most_points_share = 128;
constexpr std::size_t least_area_per_point = 8;
}  // namespace

void* allocate_pixels(std::size_t bytes) {
  if (bytes < huge_page) return ::operator new(bytes);
  const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
  void* p = std::aligned_alloc(huge_page, rounded);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Before the pages are first touched, which is when the kernel picks them.
  madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return p;
}

void free_pixels(void* p, std::size_t bytes) {
  if (bytes < huge_page)
    ::operator delete(p);
  else
    std::free(p);
}

namespace {

void convert_plain(const std::uint8_t* src, std::size_t count, const std::uint32_t* table,
                   std::uint32_t* out) {
  // Eight indexes a load: the table lookups then need no byte loads of
  // their own, which is most of the cost of the plain loop.
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t v;
    std::memcpy(&v, src + i, 8);
    out[i] = table[v & 0xFF];
    out[i + 1] = table[(v >> 8) & 0xFF];
    out[i + 2] = table[(v >> 16) & 0xFF];
    out[i + 3] = table[(v >> 24) & 0xFF];
    out[i + 4] = table[(v >> 32) & 0xFF];
    out[i + 5] = table[(v >> 40) & 0xFF];
    out[i + 6] = table[(v >> 48) & 0xFF];
    out[i + 7] = table[v >> 56];
  }
  for (; i < count; ++i) out[i] = table[src[i]];
}

#ifdef ORVALE_BYTE_PERMUTES
// Whole 16-byte lanes of x and y, as `pick` says. (The masked shuffle: with
// the plain one GCC 12 warns of an undefined start.)
template <int pick>
ORVALE_PERMUTES_TARGET inline __m512i lanes(__m512i x, __m512i y) {
  return _mm512_maskz_shuffle_i32x4(__mmask16(0xFFFF), x, y, pick);
}

// With byte permutes, 64 indexes are looked up at once in each byte of the
// table, held as four tables of bytes, and the four bytes interleaved into
// pixels: a recoloured 4K screen is 8 million lookups.
ORVALE_PERMUTES_TARGET void convert_permuted(const std::uint8_t* src, std::size_t count,
                                             const PixelTable& table, std::uint32_t* out) {
  ByteTable planes[4];
  for (int b = 0; b < 4; ++b) planes[b] = load_byte_table(table.bytes[b]);
  std::size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i index = _mm512_loadu_si512(src + i);
    __m512i byte[4];
    for (int b = 0; b < 4; ++b) byte[b] = look_up(planes[b], index);
    // Bytes to pixels within each 16-byte lane, then the lanes in order.
    const __m512i lo01 = _mm512_unpacklo_epi8(byte[0], byte[1]);
    const __m512i hi01 = _mm512_unpackhi_epi8(byte[0], byte[1]);
    const __m512i lo23 = _mm512_unpacklo_epi8(byte[2], byte[3]);
    const __m512i hi23 = _mm512_unpackhi_epi8(byte[2], byte[3]);
    const __m512i a = _mm512_unpacklo_epi16(lo01, lo23);  // pixels 16L + 0..3 of lane L
    const __m512i b = _mm512_unpackhi_epi16(lo01, lo23);  // 16L + 4..7
    const __m512i c = _mm512_unpacklo_epi16(hi01, hi23);  // 16L + 8..11
    const __m512i d = _mm512_unpackhi_epi16(hi01, hi23);  // 16L + 12..15
    const __m512i ab_low = lanes<0x44>(a, b);
    const __m512i cd_low = lanes<0x44>(c, d);
    const __m512i ab_high = lanes<0xEE>(a, b);
    const __m512i cd_high = lanes<0xEE>(c, d);
    _mm512_storeu_si512(out + i, lanes<0x88>(ab_low, cd_low));
    _mm512_storeu_si512(out + i + 16, lanes<0xDD>(ab_low, cd_low));
    _mm512_storeu_si512(out + i + 32, lanes<0x88>(ab_high, cd_high));
    _mm512_storeu_si512(out + i + 48, lanes<0xDD>(ab_high, cd_high));
  }
  convert_plain(src + i, count - i, table.pixel, out + i);
}

#endif

}  // namespace

void PixelTable::prepare() {
  for (int e = 0; e < Display::palette_size; ++e)
    for (int b = 0; b < 4; ++b) bytes[b][e] = std::uint8_t(pixel[e] >> (8 * b));
}

void convert_indexes(const std::uint8_t* src, std::size_t count, const PixelTable& table,
                     std::uint32_t* out) {
#ifdef ORVALE_BYTE_PERMUTES
  if (count >= 64 && byte_permutes()) {
    convert_permuted(src, count, table, out);
    return;
  }
#endif
  convert_plain(src, count, table.pixel, out);
}

Display::Display() { reset(DisplaySpec{}); }

void Display::reset(const DisplaySpec& spec) {
  spec_ = spec;
  spec_.width = std::clamp(spec_.width, 1, max_side);
  spec_.height = std::clamp(spec_.height, 1, max_side);
  if (spec_.bits != 4 && spec_.bits != 24) spec_.bits = 8;
  const std::size_t pixels = std::size_t(spec_.width) * std::size_t(spec_.height);
  if (spec_.bits == 24) {
    decltype(index_)().swap(index_);
    rgb_.assign(pixels, 0);
  } else {
    decltype(rgb_)().swap(rgb_);
    index_.assign(pixels, 0);
  }
  if (spec_.bits == 4) {
    system_.assign(fixed_table, fixed_table + 16);
  } else {
    // The free entries start black, as they are before anybody realises a palette.
    system_.assign(palette_size, PaletteEntry{});
    std::copy(static_table, static_table + 10, system_.begin());
    std::copy(static_table + 10, static_table + reserved, system_.end() - 10);
  }
  std::fill_n(colours_, palette_size, 0u);
  for (std::size_t i = 0; i < system_.size(); ++i) colours_[i] = xrgb(system_[i]);
  ++generation_;
  ++palette_serial_;
  changes_.reset(spec_.width, spec_.height);
  recoloured_tiles_.reset(spec_.width, spec_.height);
  logging_ = false;
  drawn_.clear();
  points_.clear();
  std::memset(recoloured_, 0, sizeof recoloured_);
  recoloured_any_ = false;
}

void Display::resize(int width, int height) {
  spec_.width = std::clamp(width, 1, max_side);
  spec_.height = std::clamp(height, 1, max_side);
  const std::size_t pixels = std::size_t(spec_.width) * std::size_t(spec_.height);
  if (spec_.bits == 24)
    rgb_.assign(pixels, 0);
  else
    index_.assign(pixels, 0);
  changes_.reset(spec_.width, spec_.height);
  recoloured_tiles_.reset(spec_.width, spec_.height);
  logging_ = false;
  drawn_.clear();
  points_.clear();
}

void Display::set_system_entries(int first, int count, const PaletteEntry* entries) {
  if (!entries || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    const int at = first + i;
    if (at < 0 || at >= int(system_.size())) continue;
    if (same_colour(system_[at], entries[i])) continue;
    system_[at] = entries[i];
    colours_[at] = xrgb(entries[i]);
    // The true-colour display keeps its pixels' own colours.
    if (spec_.bits != 24) {
      recoloured_[at] = 1;
      recoloured_any_ = true;
    }
    ++palette_serial_;
  }
}

// The tiles of the pixels whose entries changed colour are marked, or
// while logging, when they are few and far apart, the pixels logged.
void Display::recolour() {
  if (!recoloured_any_) return;
  const std::size_t pixels = std::size_t(spec_.width) * std::size_t(spec_.height);
  if (logging_ && !changes_.all() && points_.start(recoloured_, pixels / most_points_share)) {
    recoloured_tiles_.clear();
    recoloured_tiles_.mark_indexes(index_.data(), recoloured_, &points_);
    const std::size_t area = recoloured_tiles_.marked() * DirtyTiles::tile_width * DirtyTiles::tile_height;
    if (points_.full() || points_.count() * least_area_per_point > area) {
      points_.clear();
      changes_.add(recoloured_tiles_);
    }
  } else {
    changes_.mark_indexes(index_.data(), recoloured_);
  }
  std::memset(recoloured_, 0, sizeof recoloured_);
  recoloured_any_ = false;
}

const DirtyTiles& Display::changes() {
  recolour();
  return changes_;
}

void Display::clear_dirty() {
  changes_.clear();
  drawn_.clear();
  points_.clear();
  log_full_ = false;
  if (recoloured_any_) std::memset(recoloured_, 0, sizeof recoloured_);
  recoloured_any_ = false;
}

void Display::mark_run(const DrawnRun& run) {
  if (run.count == 0) {
    changes_.mark_rect(Rect{run.x, run.y, run.x + run.width, run.y + run.height});
    return;
  }
  for_each_pixel(run, [&](std::int64_t x, std::int64_t y) {
    changes_.mark_rect(Rect{int(x), int(y), int(x) + 1, int(y) + 1});
  });
}

bool Display::log(const DrawnRun& run) {
  if (!logging_ || log_full_) return false;
  if (drawn_.size() < log_capacity) {
    drawn_.push_back(run);
    return true;
  }
  // Full: what it holds, and what follows until the next present, goes
  // the way of everything else.
  for (const DrawnRun& r : drawn_) mark_run(r);
  drawn_.clear();
  log_full_ = true;
  return false;
}

void Display::line_drawn(const DrawnRun& run, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                         std::int64_t y1, const Rect& clip) {
  if (!log(run)) changes_.mark_line(x0, y0, x1, y1, clip);
}

void Display::rect_drawn(const Rect& r, std::uint32_t pixel) {
  DrawnRun run;
  run.x = r.left;
  run.y = r.top;
  run.width = r.right - r.left;
  run.height = r.bottom - r.top;
  run.pixel = pixel;
  if (!log(run)) changes_.mark_rect(r);
}

void Display::set_logging(bool on) {
  if (on == logging_) return;
  logging_ = on;
  if (on) return;
  drawn_.clear();
  points_.clear();
  log_full_ = false;
  changes_.mark_all();
}

std::uint32_t Display::xrgb_at(int x, int y) const {
  const std::size_t at = std::size_t(y) * std::size_t(spec_.width) + std::size_t(x);
  if (spec_.bits == 24) return rgb_[at];
  return xrgb(system_[index_[at]]);
}

void Display::xrgb_table(std::uint32_t* table) const { std::copy_n(colours_, palette_size, table); }

void Display::to_xrgb(std::uint32_t* out, int pitch_pixels) const {
  to_xrgb(Rect{0, 0, spec_.width, spec_.height}, out, pitch_pixels);
}

void Display::to_xrgb(const Rect& area, std::uint32_t* out, int pitch_pixels) const {
  const std::size_t w = std::size_t(spec_.width);
  const std::size_t n = std::size_t(area.right - area.left);
  if (spec_.bits == 24) {
    for (int y = area.top; y < area.bottom; ++y, out += pitch_pixels)
      std::memcpy(out, rgb_.data() + y * w + std::size_t(area.left), n * 4);
    return;
  }
  // Indexes past the 16 fixed colours cannot occur on the 4-bit display; the
  // table still covers them so that the loop needs no test.
  PixelTable table;
  std::copy_n(colours_, palette_size, table.pixel);
  table.prepare();
  for (int y = area.top; y < area.bottom; ++y, out += pitch_pixels)
    convert_indexes(index_.data() + y * w + std::size_t(area.left), n, table, out);
}

Display& display() {
  static Display instance;
  return instance;
}

}  // namespace plat
