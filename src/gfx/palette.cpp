// The palette manager: the display's mode, the random colour bands, and the
// rotation, entry setting and restoring that colour cycling and fades use.
#include "gfx/palette.h"

#include <ostream>

#include "app/app.h"
#include "gfx/rand.h"
#include "platform/gdi.h"
#include "platform/user.h"
#include "saver/savewin.h"

// Reads the display's abilities, fills a table of colours and, when the palette is in use, hands
// it to the platform so that entries can change on screen afterwards. Construction sets the mode
// flags first, because they steer the generation, and creates the platform palette last, from the
// finished entries. Rotation and entry setting change the live table only; a second array keeps
// the generated bands for restoring. The global screen owns the palette and replaces it whole.
std::int16_t true_colour = 0;
Screen screen;

namespace {

// A whole generation sweeps across a palette device in about this time,
// whatever the number of entries.
constexpr std::uint32_t sweep_us = 500000;

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

constexpr Rgb black{0, 0, 0};
constexpr Rgb white{255, 255, 255};

}  // namespace

std::ostream& Range::print(std::ostream& os) const { return os << '[' << lo << ".." << hi << ']'; }

Palette::Palette() : entries(std::make_unique<LogPalette>()) {
  colours.fill(0);
  gen_seed = 0;
  building = 1;
  band_count = 0;

  plat::Hdc hdc = plat::get_dc(0);
  int raster = plat::get_device_caps(hdc, plat::RASTERCAPS);
  bool palette_support = (raster & plat::RC_PALETTE) != 0;
  int size = palette_support ? plat::get_device_caps(hdc, plat::SIZEPALETTE)
                             : plat::get_device_caps(hdc, plat::NUMCOLORS);
  bits_pixel = std::int16_t(plat::get_device_caps(hdc, plat::BITSPIXEL));
  palette_device = palette_support && bits_pixel <= 8;
  true_colour = bits_pixel > 8;
  if (size <= 0 || size > LogPalette::max_entries) size = LogPalette::max_entries;
  num_colours = std::int16_t(size);
  num_reserved = std::int16_t(plat::get_device_caps(hdc, plat::NUMRESERVED));

  // The usage test always passes, but its draw is part of the run's sequence.
  if (true_colour) {
    use_palette = 1;
  } else {
    use_palette = num_colours >= 256 && app.rand.uniform() < 1.0 && has_option(opt::no_palette) == nullptr;
  }

  if (use_palette) {
    // Entries reserved by the system are left out: 256 with 20 reserved leaves 236. The test for
    // 256 above must see the full count first.
    if (!true_colour && num_reserved > 0 && num_reserved < num_colours) num_colours -= num_reserved;
    entries->count = std::uint16_t(num_colours);
    generate();
    handle = plat::create_palette(entries->entry, num_colours);
  } else {
    palette_device = 0;
    entries->count = std::uint16_t(num_colours);
    generate();
    handle = 0;
  }

  plat::release_dc(0, hdc);
  building = 0;
}

Palette::~Palette() {
  if (handle != 0) plat::delete_object(handle);
}

// Wraps an index outside the table: with 236 entries, -1 gives 235 and 236 gives 0. With the
// palette in use the result names an entry and so follows later changes to it.
std::uint32_t Palette::colour_at(std::int16_t i) const {
  int n = num_colours;
  int k = i;
  while (k < 0) k += n;
  k %= n;
  if (use_palette) return plat::palette_index(k);
  const plat::PaletteEntry& e = entries->entry[k];
  return plat::rgb(e.red, e.green, e.blue);
}

void Palette::animate_all() {
  if (!use_palette || handle == 0) return;
  plat::animate_palette(handle, 0, unsigned(num_colours), entries->entry);
}

// Direction 1 moves entries one place down and the first to the end, so A B C D becomes B C D A;
// other values move them up. Both ends of the range are included, and a range outside the table
// moves nothing.
void Palette::rotate(std::int16_t direction, const Range& range) {
  if (!use_palette) return;
  plat::PaletteEntry* e = entries->entry;
  if (range.lo >= 0 && range.lo <= range.hi && range.hi < num_colours) {
    if (direction == 1) {
      plat::PaletteEntry taken = e[range.lo];
      for (int i = range.lo; i < range.hi; ++i) e[i] = e[i + 1];
      e[range.hi] = taken;
    } else {
      plat::PaletteEntry taken = e[range.hi];
      for (int i = range.hi; i > range.lo; --i) e[i] = e[i - 1];
      e[range.lo] = taken;
    }
  }
  animate_all();
}

void Palette::set_entry(std::int16_t i, const Colour& colour, bool animate) {
  // An entry number outside the palette would write past the table.
  if (i < 0 || i >= num_colours) return;
  // Read all three channels before writing: the colour may name this entry.
  int r = colour.red(), g = colour.green(), b = colour.blue();
  plat::PaletteEntry& e = entries->entry[i];
  e.red = std::uint8_t(r);
  e.green = std::uint8_t(g);
  e.blue = std::uint8_t(b);
  if (animate && handle != 0) plat::animate_palette(handle, unsigned(i), 1, &e);
}

void Palette::pick_skews() {
  for (std::int16_t& s : skew) {
    // A draw of 0.6 gives 2 - 2 = 0, which becomes 1, so the skews are -2, -1 or 1, with 1 as
    // likely as the other two together.
    s = std::int16_t(int(app.rand.uniform() * 4.0) - 2);
    if (s == 0) s = 1;
  }
}

// Undoes rotations, wipes and fades from `colours`, which only generate_bands fills.
void Palette::restore() {
  if (!use_palette) return;
  std::uint32_t flag = true_colour ? 0 : palette_relative;
  for (int j = 0; j < colours.count; ++j) set_entry(std::int16_t(j), Colour(colours[j] | flag), true);
}

void Palette::generate() {
  pick_skews();
  if (use_palette) {
    generate_bands();
  } else {
    generate_rgb();
  }
}

// Takes the system's colours: one time in four as random picks, which may repeat, after four fixed
// entries, otherwise as a straight copy.
void Palette::generate_rgb() {
  plat::Hdc hdc = plat::get_dc(0);
  plat::PaletteEntry system[LogPalette::max_entries] = {};
  plat::get_system_palette_entries(hdc, 0, unsigned(num_colours), system);
  plat::PaletteEntry* e = entries->entry;
  long double u = app.rand.uniform();
  if (u < 0.25) {
    static constexpr plat::PaletteEntry fixed[4] = {
        {0, 0, 0, plat::PC_RESERVED},
        {255, 255, 255, plat::PC_RESERVED},
        {128, 128, 128, plat::PC_RESERVED},
        {192, 192, 192, plat::PC_RESERVED},
    };
    for (int i = 0; i < 4 && i < num_colours; ++i) e[i] = fixed[i];
    for (int i = 4; i < num_colours; ++i) e[i] = system[int(app.rand.uniform() * num_colours)];
  } else {
    for (int i = 0; i < num_colours; ++i) e[i] = system[i];
  }
  plat::release_dc(0, hdc);
}

void Palette::generate_bands() {
  const int n = num_colours;
  std::int32_t s = app.rand.next();
  gen_seed = s;
  // One draw from the program's generator seeds a private one, so however many draws the bands
  // need, the shared sequence moves on by just one here.
  Rand r(s);
  auto random_colour = [&] {
    Rgb c;
    c.r = r.pick(256, skew[0]);
    c.g = r.pick(256, skew[1]);
    c.b = r.pick(256, skew[2]);
    return c;
  };

  bool smooth = r.uniform() < (palette_device ? 1.0 : 0.5);
  bool stripes = smooth && r.uniform() < (palette_device ? 0.25 : 0.2);
  r.next();  // drawn and not used; the draws after it depend on its place
  int min_len = 0, max_len = 0;
  do {
    // Adding 2 matters because each later band reuses one entry: a band of one entry would never
    // advance the loop.
    min_len = r.pick(std::uint16_t(n), 4) + 2;
    max_len = r.pick(std::uint16_t(n), 2) + 2;
  } while (max_len < min_len);

  Rgb edge = black;
  if (!stripes && !(r.uniform() < 0.75)) edge = random_colour();

  Rgb to = edge;
  int i = 0;
  band_count = 0;
  colours.resize(std::uint16_t(n), false, true);

  const bool push = palette_device && !building;
  bool hurry = false;
  plat::PaletteEntry* e = entries->entry;
  while (i < n) {
    // Each band begins on the last entry of the one before.
    if (i > 0) --i;
    int len = int(r.uniform() * max_len) + 1;
    if (len < min_len) len = min_len;
    if (len > n - i) len = n - i;
    // From the fourth band on, a remainder shorter than min_len is absorbed: with n 236, min_len
    // 10, i 200 and len 30, the end 230 is past 226, so len becomes 36.
    if (i + len > n - min_len && band_count > 2) len = n - i;
    Rgb from = to;
    ++band_count;
    if (i + len == n) {
      // The last band returns to the edge colour that smooth bands start from, so the table's two
      // ends meet without a seam when it rotates.
      to = edge;
    } else if (i == 0 && from == black && int(r.uniform() * 2.0) != 0) {
      to = white;
    } else {
      to = random_colour();
      if (!smooth) from = random_colour();
    }
    if (stripes && (band_count & 1) != 0) to = black;

    // A one-entry band would otherwise divide by zero. With len 4, black to white gives 0, 85,
    // 170, 255, so both end colours are reached exactly.
    int steps = len > 1 ? len - 1 : 1;
    for (int j = 0; j < len; ++j) {
      e[i].red = std::uint8_t(from.r + (to.r - from.r) * j / steps);
      e[i].green = std::uint8_t(from.g + (to.g - from.g) * j / steps);
      e[i].blue = std::uint8_t(from.b + (to.b - from.b) * j / steps);
      e[i].flags = plat::PC_RESERVED;
      if (push) {
        if (handle != 0) plat::animate_palette(handle, unsigned(i), 1, &e[i]);
        pace(hurry);
      }
      ++i;
    }
  }

  std::uint32_t flag = true_colour ? 0 : palette_relative;
  for (int j = 0; j < n; ++j) colours[j] = plat::rgb(e[j].red, e[j].green, e[j].blue) | flag;
  if (!palette_device) animate_all();
}

// Once a message arrives, `hurry` stays set for the rest of the sweep: the remaining entries are
// still written, but without waiting.
void Palette::pace(bool& hurry) const {
  if (hurry) return;
  plat::Hwnd filter = swin != nullptr ? swin->hwnd : 0;
  const std::uint64_t per_entry = timed_length_us(sweep_us) / std::uint32_t(num_colours);
  if (plat::wait_message_for(filter, std::uint32_t(per_entry))) hurry = true;
}

Screen::Screen() {
  read_size();
  // The platform's drawing objects must outlive the palette, which goes with
  // the screen at program end: made first, they are gone last.
  plat::release_dc(0, plat::get_dc(0));
}

Screen::~Screen() {
  delete palette;
  palette = nullptr;
}

void Screen::read_size() {
  width = std::int16_t(plat::get_system_metrics(plat::SM_CXSCREEN));
  height = std::int16_t(plat::get_system_metrics(plat::SM_CYSCREEN));
}

void Screen::create_palette() {
  read_size();
  delete palette;
  // The pointer stays null while the new palette is built, so colour lookups cannot reach the
  // deleted one. References to the old palette end here.
  palette = nullptr;
  palette = new Palette();
}
