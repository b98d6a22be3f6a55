// Drawing on the emulated display: the object table, device contexts, colour
// matching against the palettes, and the clipped line rasteriser.
#include "platform/gdi.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/rect.h"
#include "platform/display/window_dc.h"
#include "platform/window_manager/window_manager.h"

namespace plat {

namespace {

// Handles: a tag, the kind, a reuse count and the slot. The reuse count makes
// a handle that was deleted stop working even after its slot is taken again.
enum class Kind : std::uint8_t { pen = 1, brush = 2, palette = 3, font = 4, dc = 5 };
// The tag fills the top four bits, so a live handle is never 0 and add can return 0 for a full
// table.
constexpr Handle handle_tag = 0x40000000u;
constexpr std::size_t max_slots = 0x10000;

// The slot takes the low 16 bits, which is why max_slots is 0x10000. A pen (kind 1) with reuse
// count 2 in slot 5 becomes 0x41020005.
constexpr Handle make_handle(Kind kind, std::uint8_t reuse, std::size_t slot) {
  return handle_tag | Handle(kind) << 24 | Handle(reuse) << 16 | Handle(slot);
}
constexpr Kind kind_of(Handle h) { return Kind((h >> 24) & 0x0F); }

// Slots are reused through a free list, so that a working set of pens and
// brushes, once reached, is created and deleted without touching the heap.
template <typename T, Kind K>
class Table {
 public:
  // Takes the most recently freed slot first and grows the vector only when none is free. Growing
  // can move the slots, so a pointer from find must not be kept across an add to the same table.
  Handle add(const T& value) {
    std::size_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else if (slots_.size() < max_slots) {
      slot = slots_.size();
      slots_.emplace_back();
    } else {
      return 0;
    }
    Slot& s = slots_[slot];
    // The value is replaced whole, but s.reuse is left as remove set it, since it is what tells
    // the new handle from the slot's earlier one.
    s.value = value;
    s.live = true;
    return make_handle(K, s.reuse, slot);
  }

  // Null for 0, for a handle of another kind and for a deleted one. Callers rely on this to learn
  // an object's kind by trying the tables in turn.
  T* find(Handle h) {
    if ((h & 0xF0000000u) != handle_tag || kind_of(h) != K) return nullptr;
    const std::size_t slot = h & 0xFFFF;
    if (slot >= slots_.size()) return nullptr;
    Slot& s = slots_[slot];
    // The cast keeps only the low eight of the shifted bits, dropping the kind and the tag.
    if (!s.live || s.reuse != std::uint8_t(h >> 16)) return nullptr;
    return &s.value;
  }

  bool remove(Handle h) {
    if (!find(h)) return false;
    const std::size_t slot = h & 0xFFFF;
    Slot& s = slots_[slot];
    // The value itself stays in the slot until the next add overwrites it, so a removed palette
    // still holds its entries' memory for a while.
    s.live = false;
    ++s.reuse;
    free_.push_back(std::uint16_t(slot));
    return true;
  }

  // The callback must not add to this table, because growing the vector would invalidate the loop.
  template <typename F>
  void for_each_live(F&& f) {
    for (Slot& s : slots_)
      if (s.live) f(s.value);
  }

 private:
  struct Slot {
    T value{};
    std::uint8_t reuse = 0;
    bool live = false;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint16_t> free_;
};

struct PenObj {
  int style = PS_SOLID;
  int width = 1;
  ColorRef colour = 0;
  // delete_object reports success for a stock object but leaves it in its table, so the handles in
  // Gdi::stock stay good.
  bool stock = false;
};

struct BrushObj {
  ColorRef colour = 0;
  bool hollow = false;
  bool stock = false;
};

struct PaletteObj {
  std::vector<PaletteEntry> entries;
  // Logical entry to system entry, valid while `realized` holds for the
  // display generation it was made for.
  std::array<std::uint8_t, Display::palette_size> map{};
  // Not enough by itself to trust `map`: realized_now also checks the generation and which palette
  // holds the system entries.
  bool realized = false;
  std::uint32_t display_generation = 0;
  bool stock = false;
};

struct FontObj {
  bool stock = false;
};

// One remembered answer of resolve. Everything the answer depends on is part of the key, so
// nothing has to flush the cache: a changed palette or display raises a serial and the entry no
// longer matches.
struct ColourCache {
  ColorRef ref = 0;
  Hpalette palette = 0;
  std::uint32_t serial = 0;
  std::uint32_t display_serial = 0;
  std::uint32_t pixel = 0;
  bool valid = false;
};

struct DcObj {
  Hwnd hwnd = 0;
  // Added to the caller's coordinates to get display coordinates. open_dc reads it together with
  // the clip once, when the context is opened.
  int origin_x = 0;
  int origin_y = 0;
  Rect clip;  // display coordinates, before meeting the screen
  Hpen pen = 0;
  Hbrush brush = 0;
  Hpalette palette = 0;
  Hfont font = 0;
  // The current position, in the caller's coordinates; the origin is added only when a line is
  // drawn.
  int cur_x = 0;
  int cur_y = 0;
  ColourCache cache[2];
  std::uint8_t next_cache = 0;
};

constexpr int stock_count = 17;
// The static colours sit at both ends of the system palette, ten in entries 0 to 9 and ten in 246
// to 255. The free ones are 10 to 245.
constexpr int first_free_system_entry = 10;
constexpr int free_system_entries = Display::palette_size - Display::reserved;  // 236

struct Gdi {
  Table<PenObj, Kind::pen> pens;
  Table<BrushObj, Kind::brush> brushes;
  Table<PaletteObj, Kind::palette> palettes;
  Table<FontObj, Kind::font> fonts;
  Table<DcObj, Kind::dc> dcs;
  // An index the constructor does not fill stays 0, which get_stock_object returns as no object.
  Handle stock[stock_count] = {};
  Hpalette realized = 0;  // the palette holding the free system entries
  // Changes with every change of a logical palette or its realisation.
  std::uint32_t serial = 1;

  Gdi() {
    auto brush = [this](int index, ColorRef c, bool hollow) {
      stock[index] = brushes.add(BrushObj{c, hollow, true});
    };
    brush(WHITE_BRUSH, rgb(255, 255, 255), false);
    brush(LTGRAY_BRUSH, rgb(192, 192, 192), false);
    brush(GRAY_BRUSH, rgb(128, 128, 128), false);
    brush(DKGRAY_BRUSH, rgb(64, 64, 64), false);
    brush(BLACK_BRUSH, rgb(0, 0, 0), false);
    brush(NULL_BRUSH, 0, true);
    stock[WHITE_PEN] = pens.add(PenObj{PS_SOLID, 1, rgb(255, 255, 255), true});
    stock[BLACK_PEN] = pens.add(PenObj{PS_SOLID, 1, rgb(0, 0, 0), true});
    stock[NULL_PEN] = pens.add(PenObj{PS_NULL, 1, 0, true});
    // The default palette's index lies among those of the fonts, so the loop steps over it and it
    // is filled below.
    for (int font = 10; font <= 16; ++font)
      if (font != DEFAULT_PALETTE) stock[font] = fonts.add(FontObj{true});
    PaletteObj def;
    def.entries.assign(Display::static_colours(), Display::static_colours() + Display::reserved);
    def.stock = true;
    stock[DEFAULT_PALETTE] = palettes.add(def);
  }
};

// Built on the first call, so the stock objects exist before any context can ask for them.
Gdi& gdi() {
  static Gdi instance;
  return instance;
}

// The squared distance is enough for comparing. Its largest value, 3 * 255 * 255 = 195075, fits an
// int easily.
int distance(const PaletteEntry& e, int r, int g, int b) {
  const int dr = e.red - r;
  const int dg = e.green - g;
  const int db = e.blue - b;
  return dr * dr + dg * dg + db * db;
}

// The first of the closest entries.
int nearest(const PaletteEntry* table, int count, int r, int g, int b) {
  // `count` must be at least 1, as entry 0 is read unconditionally. An exact match ends the
  // search, and the strict comparison below keeps the earlier entry on a tie.
  int best = 0;
  int best_d = distance(table[0], r, g, b);
  for (int i = 1; i < count && best_d != 0; ++i) {
    const int d = distance(table[i], r, g, b);
    if (d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

int nearest(const PaletteEntry* table, int count, const PaletteEntry& e) {
  return nearest(table, count, e.red, e.green, e.blue);
}

// A colour reference has red in its low byte and a pixel has it in the third, so the outer two
// bytes change places: 0x00112233 becomes 0x00332211. The top byte is dropped.
std::uint32_t xrgb_of(ColorRef ref) { return (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF); }

ColorRef colorref_of(std::uint32_t xrgb) { return rgb(int(xrgb >> 16), int(xrgb >> 8), int(xrgb)); }

// All three must hold: the palette was realized, the display has not started a new generation
// since, and no other palette has taken the free entries.
bool realized_now(const Gdi& g, const PaletteObj& pal, Hpalette handle) {
  return pal.realized && pal.display_generation == display().generation() && g.realized == handle;
}

// The system entry that logical entry i of a palette shows on the 8-bit display.
int system_index(const Gdi& g, const PaletteObj& pal, Hpalette handle, int i) {
  // The twenty static colours are split over the two ends: entry 9 stays 9, entry 10 becomes 246
  // and entry 19 becomes 255.
  if (pal.stock) return i < 10 ? i : i + free_system_entries;
  if (realized_now(g, pal, handle)) return pal.map[i];
  // A palette that does not hold the free entries still draws, in the closest colours the system
  // palette has at the moment.
  const Display& d = display();
  return nearest(d.system_palette(), d.system_palette_count(), pal.entries[i]);
}

// A colour reference as the value a pixel of this display holds: a system
// index on the palette displays, 0x00RRGGBB on the 24-bit one.
std::uint32_t resolve(Gdi& g, const DcObj& dc, ColorRef ref) {
  const Display& d = display();
  // The top byte selects the form: 1 carries an index into the selected palette in its low 16
  // bits, 2 carries a colour to be matched within that palette, and other values are handled as a
  // plain colour. So 0x01000005 means logical entry 5.
  const unsigned kind = ref >> 24;
  if (kind == 1 || kind == 2) {
    Hpalette handle = dc.palette;
    PaletteObj* pal = g.palettes.find(handle);
    if (!pal) {
      // The handle is replaced along with the pointer, because system_index compares it with the
      // realized one.
      handle = g.stock[DEFAULT_PALETTE];
      pal = g.palettes.find(handle);
    }
    const int count = int(pal->entries.size());
    int i;
    if (kind == 1) {
      i = int(ref & 0xFFFF);
      // Entry 0 always exists: create_palette refuses an empty palette and the default one has the
      // static colours.
      if (i >= count) i = 0;
    } else {
      i = nearest(pal->entries.data(), count, int(ref & 0xFF), int(ref >> 8 & 0xFF), int(ref >> 16 & 0xFF));
    }
    // Only the 8-bit display goes through the realized mapping. The other depths use the logical
    // entry's own colour, directly or matched to the 16 fixed ones.
    if (d.bits() == 8) return std::uint32_t(system_index(g, *pal, handle, i));
    const PaletteEntry& e = pal->entries[i];
    if (d.bits() == 24) return xrgb(e);
    return std::uint32_t(nearest(Display::fixed_colours(), 16, e));
  }
  const int r = int(ref & 0xFF);
  const int gr = int(ref >> 8 & 0xFF);
  const int b = int(ref >> 16 & 0xFF);
  if (d.bits() == 24) return xrgb_of(ref & 0xFFFFFF);
  if (d.bits() == 4) return std::uint32_t(nearest(d.system_palette(), d.system_palette_count(), r, gr, b));
  // Plain colours take the nearest static colour, never a free entry that
  // some palette may be animating: what is drawn in them keeps its colour.
  const PaletteEntry* sys = d.system_palette();
  // The two static ranges are searched apart to leave out the free entries between them. On equal
  // distance the low range wins.
  const int low = nearest(sys, 10, r, gr, b);
  const int high = nearest(sys + Display::palette_size - 10, 10, r, gr, b) + Display::palette_size - 10;
  return std::uint32_t(distance(sys[high], r, gr, b) < distance(sys[low], r, gr, b) ? high : low);
}

std::uint32_t resolve_cached(Gdi& g, DcObj& dc, ColorRef ref, const Display& d) {
  const std::uint32_t display_serial = d.palette_serial();
  for (const ColourCache& c : dc.cache)
    if (c.valid && c.ref == ref && c.palette == dc.palette && c.serial == g.serial &&
        c.display_serial == display_serial)
      return c.pixel;
  // The two entries are replaced in turn, and a hit does not change whose turn it is. After A, B,
  // A, C the colour C overwrites A, although A was used last; two alternating colours both stay
  // cached.
  ColourCache& c = dc.cache[dc.next_cache];
  dc.next_cache ^= 1;
  c = ColourCache{ref, dc.palette, g.serial, display_serial, resolve(g, dc, ref), true};
  return c.pixel;
}

// On the palette displays `pixel` must be a system index, as resolve returns it, because it is
// used to look up the table directly.
std::uint32_t pixel_xrgb(std::uint32_t pixel) {
  const Display& d = display();
  if (d.bits() == 24) return pixel;
  return xrgb(d.system_palette()[pixel]);
}

// The DC's clip met with the screen, in display coordinates.
Rect visible(const DcObj& dc, const Display& d) {
  // Worked out on each call rather than stored, so that a context follows the bounds the display
  // has now.
  return intersect(dc.clip, d.bounds());
}

// Right and bottom are outside. The 64-bit parameters take sums of a coordinate and an origin that
// an int could not hold.
bool inside(const Rect& r, std::int64_t x, std::int64_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Returns 0 when the window gives no client rectangle or the table is full. Every other context
// starts with a complete set of stock objects, so drawing need not handle an empty selection.
Hdc open_dc(Hwnd hwnd) {
  DcObj dc;
  dc.hwnd = hwnd;
  if (hwnd) {
    Rect client;
    if (!internal::window_client_on_screen(hwnd, &client)) return 0;
    dc.origin_x = client.left;
    dc.origin_y = client.top;
    dc.clip = client;
  } else {
    // Without a window the clip covers the largest display there can be, and visible cuts it down
    // to the real one.
    dc.clip = Rect{0, 0, Display::max_side, Display::max_side};
  }
  Gdi& g = gdi();
  dc.pen = g.stock[BLACK_PEN];
  dc.brush = g.stock[WHITE_BRUSH];
  dc.palette = g.stock[DEFAULT_PALETTE];
  dc.font = g.stock[SYSTEM_FONT];
  return g.dcs.add(dc);
}

// Looks through every live context. Handles of different kinds differ in their kind bits, so
// comparing all four fields cannot confuse a pen with a brush.
bool selected_anywhere(Gdi& g, Handle object) {
  bool found = false;
  g.dcs.for_each_live([&](const DcObj& dc) {
    if (dc.pen == object || dc.brush == object || dc.palette == object || dc.font == object) found = true;
  });
  return found;
}

// One run of a line, already clipped: `run` by coordinates, and the same
// `run.count` pixels from `start` by offsets into the framebuffer. The error
// term (run.err, in [-dec, 0)) steps the minor axis exactly where the whole
// line would.
struct Span {
  DrawnRun run;
  std::ptrdiff_t start = 0;
  std::ptrdiff_t major_step = 0;
  std::ptrdiff_t minor_step = 0;
};

using Wide = __int128;  // far-off coordinates times line lengths overflow 64 bits

// Needs b > 0. Division in C++ rounds towards zero, so -7 / 2 gives -3 with a remainder, and the
// correction makes it -4.
Wide floor_div(Wide a, Wide b) {
  Wide q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}
// Negating twice turns rounding down into rounding up: 7 over 2 becomes -floor_div(-7, 2) = 4.
Wide ceil_div(Wide a, Wide b) { return -floor_div(-a, b); }

// Pixel t (0 <= t < da) of a line lies at major offset t and minor offset
// floor((2 t db + da) / (2 da)): the nearest pixel, halves rounded away from
// the start. The pixel at t = da, the end point, is left out. Clipping picks
// the range of t whose pixels fall in `clip`, so it never moves a pixel.
bool clip_line(const Rect& clip, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               std::ptrdiff_t pitch, Span* out) {
  // Returns false, with `out` untouched, when no pixel is left to draw. The names below split the
  // line into its longer, major axis (a) and its minor one (b), so that one set of formulas serves
  // all eight directions.
  const std::int64_t dx = x1 - x0;
  const std::int64_t dy = y1 - y0;
  const bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  const std::int64_t a0 = x_major ? x0 : y0;
  const std::int64_t b0 = x_major ? y0 : x0;
  const std::int64_t da_signed = x_major ? dx : dy;
  const std::int64_t db_signed = x_major ? dy : dx;
  const std::int64_t da = da_signed < 0 ? -da_signed : da_signed;
  const std::int64_t db = db_signed < 0 ? -db_signed : db_signed;
  // The major length is the larger of the two, so da == 0 means that both ends coincide; with the
  // end point left out, nothing remains.
  if (da == 0 || clip.left >= clip.right || clip.top >= clip.bottom) return false;
  const int sa = da_signed < 0 ? -1 : 1;
  const int sb = db_signed < 0 ? -1 : 1;
  // From here the bounds are inclusive: amax and bmax are the last coordinates still inside.
  const std::int64_t amin = x_major ? clip.left : clip.top;
  const std::int64_t amax = (x_major ? clip.right : clip.bottom) - 1;
  const std::int64_t bmin = x_major ? clip.top : clip.left;
  const std::int64_t bmax = (x_major ? clip.bottom : clip.right) - 1;

  Span s;
  DrawnRun& run = s.run;
  run.inc = 2 * db;
  run.dec = 2 * da;
  std::int64_t t_lo = 0;
  std::int64_t t_hi = da - 1;
  std::int64_t m0 = 0;
  // The value for t = 0: the formula's numerator is then da, its quotient 0, and the remainder da
  // less dec = 2 da gives -da.
  run.err = -da;
  if (inside(clip, x0, y0) && inside(clip, x1, y1)) {
    // Both ends on screen, so every pixel between is: nothing to work out.
  } else {
    // t counts forward from the start, so on a line running towards smaller coordinates the far
    // bound of the clip limits the beginning.
    if (sa > 0) {
      t_lo = std::max(t_lo, amin - a0);
      t_hi = std::min(t_hi, amax - a0);
    } else {
      t_lo = std::max(t_lo, a0 - amax);
      t_hi = std::min(t_hi, a0 - amin);
    }
    if (t_lo > t_hi) return false;
    // The range of minor offsets that lie inside the clip, counted in the direction of travel like
    // t.
    const Wide m_lo = sb > 0 ? Wide(bmin) - b0 : Wide(b0) - bmax;
    const Wide m_hi = sb > 0 ? Wide(bmax) - b0 : Wide(b0) - bmin;
    // A line along one axis keeps minor offset 0, so it is inside for all t or for none. The case
    // also keeps db = 0 out of the divisions below.
    if (db == 0) {
      if (m_lo > 0 || m_hi < 0) return false;
    } else {
      // Far-off ends make these exceed 64 bits; they are narrowed only once
      // they lie between t_lo and t_hi.
      const Wide first = std::max<Wide>(t_lo, ceil_div((2 * m_lo - 1) * da, Wide(2) * db));
      // Solving the pixel formula for t, offset m is first reached at ceil((2m - 1) da / (2 db)).
      // The last pixel wanted is the one before offset m_hi + 1 is reached. With da = 5, db = 2
      // and only offset 1 inside, first is ceil(5 / 4) = 2 and last is ceil(15 / 4) - 1 = 3.
      const Wide last = std::min<Wide>(t_hi, ceil_div((2 * m_hi + 1) * da, Wide(2) * db) - 1);
      if (first > last) return false;
      t_lo = std::int64_t(first);
      t_hi = std::int64_t(last);
    }
    // Starts the error term as if the line had been walked from its real start. For da = 5, db = 2
    // and t_lo = 2, q is 13, so m0 is 1 and err is 3 - 10 = -7.
    const Wide q = Wide(2) * t_lo * db + da;
    m0 = std::int64_t(q / (Wide(2) * da));
    run.err = std::int64_t(q - Wide(m0) * 2 * da) - run.dec;
  }
  const std::int64_t a = a0 + sa * t_lo;
  const std::int64_t b = b0 + sb * m0;
  const std::int64_t x = x_major ? a : b;
  const std::int64_t y = x_major ? b : a;
  assert(inside(clip, x, y));
#ifndef NDEBUG
  {
    // Along each axis a line moves in one direction only, so with the first and last pixels inside
    // the clip all those between are too.
    const std::int64_t m_end = std::int64_t((Wide(2) * t_hi * db + da) / (Wide(2) * da));
    const std::int64_t a_end = a0 + sa * t_hi;
    const std::int64_t b_end = b0 + sb * m_end;
    assert(inside(clip, x_major ? a_end : b_end, x_major ? b_end : a_end));
  }
#endif
  // `pitch` and the steps count pixels, not bytes, because draw_span indexes a typed pointer with
  // them.
  s.start = std::ptrdiff_t(y) * pitch + std::ptrdiff_t(x);
  s.major_step = x_major ? sa : sa * pitch;
  s.minor_step = x_major ? sb * pitch : sb;
  run.count = t_hi - t_lo + 1;
  run.x = std::int32_t(x);
  run.y = std::int32_t(y);
  // The same two steps as x and y directions, for the display, which gets the run without the
  // framebuffer offsets.
  run.major_x = std::int8_t(x_major ? sa : 0);
  run.major_y = std::int8_t(x_major ? 0 : sa);
  run.minor_x = std::int8_t(x_major ? 0 : sb);
  run.minor_y = std::int8_t(x_major ? sb : 0);
  *out = s;
  return true;
}

// The inner loop: the span is clipped, so it writes without tests.
template <typename Pixel>
void draw_span(Pixel* base, const Span& s, Pixel value) {
  const std::int64_t inc = s.run.inc;
  const std::int64_t dec = s.run.dec;
  std::ptrdiff_t at = s.start;
  std::int64_t err = s.run.err;
  // For a line from (0,0) to (5,2), inc is 4, dec 10 and err starts at -5. It goes to -1, then to
  // 3, which steps and leaves -7, then -3, then 1, which steps again. The pixels are (0,0), (1,0),
  // (2,1), (3,1) and (4,2).
  for (std::int64_t n = s.run.count; n > 0; --n) {
    base[at] = value;
    at += s.major_step;
    err += inc;
    const bool step = err >= 0;
    at += step ? s.minor_step : 0;
    err -= step ? dec : 0;
  }
}

// `r` must be clipped and not empty: a negative width would turn into a huge unsigned one.
void fill_pixels(Display& d, const Rect& r, std::uint32_t pixel) {
  const std::size_t w = std::size_t(r.right - r.left);
  for (int y = r.top; y < r.bottom; ++y) {
    const std::size_t row = std::size_t(y) * std::size_t(d.width()) + std::size_t(r.left);
    if (d.bits() == 24)
      std::fill_n(d.rgb_pixels() + row, w, pixel);
    else
      std::fill_n(d.index_pixels() + row, w, std::uint8_t(pixel));
  }
  // Reported after the pixels are written, as line_to and set_pixel do too.
  d.rect_drawn(r, pixel);
}

}  // namespace

Hdc get_dc(Hwnd hwnd) { return open_dc(hwnd); }

int release_dc(Hwnd hwnd, Hdc hdc) {
  Gdi& g = gdi();
  const DcObj* dc = g.dcs.find(hdc);
  // The context must be given back with the window it was opened for; delete_dc makes no such
  // check.
  if (!dc || dc->hwnd != hwnd) return 0;
  return g.dcs.remove(hdc) ? 1 : 0;
}

bool delete_dc(Hdc hdc) { return gdi().dcs.remove(hdc); }

int get_device_caps(Hdc hdc, int index) {
  if (!gdi().dcs.find(hdc)) return 0;
  const Display& d = display();
  const bool palette = d.bits() == 8;
  switch (index) {
    case HORZRES:
      return d.width();
    case VERTRES:
      return d.height();
    case BITSPIXEL:
      return d.bits();
    case NUMCOLORS:
      // A palette device counts only its static colours; true colour has no count.
      return palette ? Display::reserved : d.bits() == 4 ? 16 : -1;
    case RASTERCAPS:
      return palette ? RC_PALETTE : 0;
    case SIZEPALETTE:
      return palette ? Display::palette_size : 0;
    case NUMRESERVED:
      return palette ? Display::reserved : 0;
    default:
      return 0;
  }
}

unsigned get_system_palette_entries(Hdc hdc, unsigned start, unsigned count, PaletteEntry* out) {
  if (!gdi().dcs.find(hdc)) return 0;
  const Display& d = display();
  const unsigned total = unsigned(d.system_palette_count());
  // A null `out` asks for the size of the palette, whatever start and count are.
  if (!out) return total;
  if (start >= total) return 0;
  // start < total is settled first, so the subtraction cannot wrap. Of 256 entries, start 250 and
  // count 10 give 6.
  const unsigned n = std::min(count, total - start);
  std::copy_n(d.system_palette() + start, n, out);
  return n;
}

Hpalette create_palette(const PaletteEntry* entries, int count) {
  // The upper limit also keeps every entry within PaletteObj::map, which has palette_size places.
  if (!entries || count < 1 || count > Display::palette_size) return 0;
  PaletteObj pal;
  pal.entries.assign(entries, entries + count);
  return gdi().palettes.add(pal);
}

Hpalette select_palette(Hdc hdc, Hpalette palette, bool /*force_background*/) {
  Gdi& g = gdi();
  DcObj* dc = g.dcs.find(hdc);
  if (!dc || !g.palettes.find(palette)) return 0;
  const Hpalette old = dc->palette;
  // Changes only this context; the system entries wait for realize_palette. The serial can stay,
  // since the colour cache compares the palette handle as well.
  dc->palette = palette;
  return old;
}

unsigned realize_palette(Hdc hdc) {
  Gdi& g = gdi();
  DcObj* dc = g.dcs.find(hdc);
  if (!dc) return 0;
  PaletteObj* pal = g.palettes.find(dc->palette);
  if (!pal || pal->stock) return 0;  // the static colours are always there
  Display& d = display();
  if (realized_now(g, *pal, dc->palette)) return 0;
  // Must come before the flag is set below: after a display change or unrealize_object, the
  // previous palette can be this very one.
  if (PaletteObj* previous = g.palettes.find(g.realized)) previous->realized = false;
  pal->realized = true;
  pal->display_generation = d.generation();
  g.realized = dc->palette;
  ++g.serial;
  // The other depths have no free entries to load, so there the palette is only marked as
  // realized.
  if (d.bits() != 8) return 0;
  // Every entry gets a free slot of its own, in order, so that animating it
  // recolours exactly its own pixels; entries beyond the free slots share the
  // nearest colour.
  const int count = int(pal->entries.size());
  const int mapped = std::min(count, free_system_entries);
  d.set_system_entries(first_free_system_entry, mapped, pal->entries.data());
  for (int i = 0; i < mapped; ++i) pal->map[i] = std::uint8_t(first_free_system_entry + i);
  // Runs after the free entries are loaded, so the search sees the new colours. With 256 entries,
  // the first 236 take slots 10 to 245 and the last 20 are matched here.
  for (int i = mapped; i < count; ++i)
    pal->map[i] = std::uint8_t(nearest(d.system_palette(), d.system_palette_count(), pal->entries[i]));
  return unsigned(mapped);
}

bool unrealize_object(Hgdiobj object) {
  Gdi& g = gdi();
  if (PaletteObj* pal = g.palettes.find(object)) {
    // Gdi::realized keeps naming the palette, but the cleared flag makes the next realize_palette
    // load it again.
    pal->realized = false;
    ++g.serial;
    return true;
  }
  return g.pens.find(object) || g.brushes.find(object) || g.fonts.find(object);
}

void animate_palette(Hpalette palette, unsigned start, unsigned count, const PaletteEntry* entries) {
  Gdi& g = gdi();
  PaletteObj* pal = g.palettes.find(palette);
  if (!pal || pal->stock || !entries) return;
  Display& d = display();
  const bool on_screen = d.bits() == 8 && realized_now(g, *pal, palette);
  const unsigned size = unsigned(pal->entries.size());
  // start < size is tested before the subtraction, which therefore cannot wrap. With size 16,
  // start 14 and count 5, entries 14 and 15 are handled.
  for (unsigned k = 0; k < count && start < size && k < size - start; ++k) {
    const unsigned i = start + k;
    PaletteEntry& e = pal->entries[i];
    // Only entries created with PC_RESERVED may change, and they keep their flags: just the three
    // colours are copied.
    if (!(e.flags & PC_RESERVED)) continue;
    e.red = entries[k].red;
    e.green = entries[k].green;
    e.blue = entries[k].blue;
    // Entries past the free slots share a system entry with other colours, so writing through
    // their map would recolour pixels that are not theirs.
    if (on_screen && i < unsigned(free_system_entries)) d.set_system_entries(int(pal->map[i]), 1, &e);
  }
  // Colours matched against the old entries may now resolve differently, so the cached ones are
  // made stale.
  ++g.serial;
}

unsigned get_palette_entries(Hpalette palette, unsigned start, unsigned count, PaletteEntry* out) {
  PaletteObj* pal = gdi().palettes.find(palette);
  if (!pal) return 0;
  const unsigned size = unsigned(pal->entries.size());
  if (!out) return size;
  if (start >= size) return 0;
  const unsigned n = std::min(count, size - start);
  std::copy_n(pal->entries.data() + start, n, out);
  return n;
}

Hpen create_pen(int style, int width, ColorRef colour) {
  // Widths of zero or less are stored as 1.
  return gdi().pens.add(PenObj{style, std::max(width, 1), colour, false});
}

Hbrush create_solid_brush(ColorRef colour) { return gdi().brushes.add(BrushObj{colour, false, false}); }

Hgdiobj get_stock_object(int index) {
  if (index < 0 || index >= stock_count) return 0;
  return gdi().stock[index];
}

// The table that knows the handle decides which selection is replaced. The old handle is returned
// so that the caller can put it back; 0 means that nothing changed.
Hgdiobj select_object(Hdc hdc, Hgdiobj object) {
  Gdi& g = gdi();
  DcObj* dc = g.dcs.find(hdc);
  if (!dc) return 0;
  Handle* slot = nullptr;
  if (g.pens.find(object))
    slot = &dc->pen;
  else if (g.brushes.find(object))
    slot = &dc->brush;
  else if (g.fonts.find(object))
    slot = &dc->font;
  else
    return 0;  // palettes go through select_palette
  const Handle old = *slot;
  *slot = object;
  return old;
}

bool delete_object(Hgdiobj object) {
  Gdi& g = gdi();
  if (!object) return false;
  if (const PenObj* p = g.pens.find(object)) {
    if (p->stock) return true;
  } else if (const BrushObj* b = g.brushes.find(object)) {
    if (b->stock) return true;
  } else if (const PaletteObj* pal = g.palettes.find(object)) {
    if (pal->stock) return true;
  } else if (const FontObj* f = g.fonts.find(object)) {
    if (f->stock) return true;
  } else {
    return false;
  }
  // An object still selected somewhere stays, so that no context is left
  // drawing with a handle that means nothing (or something else) later.
  if (selected_anywhere(g, object)) return false;
  // The handle was found in one of the tables above, so its kind bits are known to be good.
  switch (kind_of(object)) {
    case Kind::pen:
      return g.pens.remove(object);
    case Kind::brush:
      return g.brushes.remove(object);
    case Kind::palette:
      // Gives up the claim on the free system entries, but leaves the colours loaded there as they
      // are.
      if (g.realized == object) g.realized = 0;
      ++g.serial;
      return g.palettes.remove(object);
    case Kind::font:
      return g.fonts.remove(object);
    // Context handles are in none of the four tables tried above, so they have already returned
    // false; release_dc and delete_dc remove them.
    case Kind::dc:
      break;
  }
  return false;
}

bool move_to(Hdc hdc, int x, int y) {
  DcObj* dc = gdi().dcs.find(hdc);
  if (!dc) return false;
  dc->cur_x = x;
  dc->cur_y = y;
  return true;
}

bool line_to(Hdc hdc, int x, int y) {
  Gdi& g = gdi();
  DcObj* dc = g.dcs.find(hdc);
  if (!dc) return false;
  // Added in 64 bits, because a far-off coordinate plus the origin can exceed an int.
  const std::int64_t x0 = std::int64_t(dc->cur_x) + dc->origin_x;
  const std::int64_t y0 = std::int64_t(dc->cur_y) + dc->origin_y;
  const std::int64_t x1 = std::int64_t(x) + dc->origin_x;
  const std::int64_t y1 = std::int64_t(y) + dc->origin_y;
  // The position moves before any early return, so a line with a null pen or wholly outside the
  // clip still sets the start of the next one.
  dc->cur_x = x;
  dc->cur_y = y;
  const PenObj* pen = g.pens.find(dc->pen);
  if (!pen || pen->style == PS_NULL) return true;
  Display& d = display();
  Span span;
  const Rect clip = visible(*dc, d);
  if (!clip_line(clip, x0, y0, x1, y1, d.width(), &span)) return true;
  // Resolved only once something is sure to be drawn, so that invisible lines do not push colours
  // out of the cache.
  const std::uint32_t pixel = resolve_cached(g, *dc, pen->colour, d);
  if (d.bits() == 24)
    draw_span(d.rgb_pixels(), span, pixel);
  else
    draw_span(d.index_pixels(), span, std::uint8_t(pixel));
  // clip_line knows nothing of colour, so the run gets its pixel value here, before the display
  // sees it.
  span.run.pixel = pixel;
  d.line_drawn(span.run, x0, y0, x1, y1, clip);
  return true;
}

ColorRef set_pixel(Hdc hdc, int x, int y, ColorRef colour) {
  Gdi& g = gdi();
  DcObj* dc = g.dcs.find(hdc);
  if (!dc) return CLR_INVALID;
  const std::int64_t px = std::int64_t(x) + dc->origin_x;
  const std::int64_t py = std::int64_t(y) + dc->origin_y;
  Display& d = display();
  if (!inside(visible(*dc, d), px, py)) return CLR_INVALID;
  const std::uint32_t pixel = resolve_cached(g, *dc, colour, d);
  const std::size_t at = std::size_t(py) * std::size_t(d.width()) + std::size_t(px);
  if (d.bits() == 24)
    d.rgb_pixels()[at] = pixel;
  else
    d.index_pixels()[at] = std::uint8_t(pixel);
  d.rect_drawn(Rect{int(px), int(py), int(px) + 1, int(py) + 1}, pixel);
  // Returns the colour really shown, which on a palette display may be only the nearest to the one
  // asked for.
  return colorref_of(pixel_xrgb(pixel));
}

ColorRef get_pixel(Hdc hdc, int x, int y) {
  DcObj* dc = gdi().dcs.find(hdc);
  if (!dc) return CLR_INVALID;
  const std::int64_t px = std::int64_t(x) + dc->origin_x;
  const std::int64_t py = std::int64_t(y) + dc->origin_y;
  const Display& d = display();
  if (!inside(visible(*dc, d), px, py)) return CLR_INVALID;
  return colorref_of(d.xrgb_at(int(px), int(py)));
}

int fill_rect(Hdc hdc, const Rect& rect, Hbrush brush) {
  Gdi& g = gdi();
  DcObj* dc = g.dcs.find(hdc);
  const BrushObj* b = g.brushes.find(brush);
  if (!dc || !b) return 0;
  if (b->hollow) return 1;
  Display& d = display();
  const Rect v = visible(*dc, d);
  if (v.left >= v.right || v.top >= v.bottom) return 1;  // a window wholly off screen
  // Clamping needs lo <= hi, which the test for an empty `v` above ensures.
  const auto clamp = [](std::int64_t value, int lo, int hi) {
    return int(std::clamp<std::int64_t>(value, lo, hi));
  };
  // With a visible range of 0 to 640, edges -50 and 700 become 0 and 640. A rectangle wholly to
  // the left, -50 to -10, becomes 0 to 0 and is dropped below, as is one with its edges reversed.
  const Rect r{clamp(std::int64_t(rect.left) + dc->origin_x, v.left, v.right),
               clamp(std::int64_t(rect.top) + dc->origin_y, v.top, v.bottom),
               clamp(std::int64_t(rect.right) + dc->origin_x, v.left, v.right),
               clamp(std::int64_t(rect.bottom) + dc->origin_y, v.top, v.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return 1;
  fill_pixels(d, r, resolve_cached(g, *dc, b->colour, d));
  return 1;
}

namespace internal {

Hdc open_window_dc(Hwnd hwnd) { return open_dc(hwnd); }

void close_window_dc(Hdc hdc) { gdi().dcs.remove(hdc); }

}  // namespace internal

}  // namespace plat
