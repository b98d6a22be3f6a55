// Drawing on the emulated display: device contexts, palettes, pens, brushes,
// lines, pixels and rectangle fills.
#pragma once

#include "platform/types.h"

namespace plat {

// Contexts. A window's context draws at the window's place on the display,
// clipped to the window and the screen.
Hdc get_dc(Hwnd hwnd);  // hwnd 0: the whole screen
int release_dc(Hwnd hwnd, Hdc hdc);
bool delete_dc(Hdc hdc);
int get_device_caps(Hdc hdc, int index);
unsigned get_system_palette_entries(Hdc hdc, unsigned start, unsigned count, PaletteEntry* out);

// Logical palettes.
Hpalette create_palette(const PaletteEntry* entries, int count);
Hpalette select_palette(Hdc hdc, Hpalette palette, bool force_background);
unsigned realize_palette(Hdc hdc);  // number of entries mapped into the system palette
bool unrealize_object(Hgdiobj object);
// Changes entries flagged PC_RESERVED; on a palette display the pixels
// already drawn with them change colour.
void animate_palette(Hpalette palette, unsigned start, unsigned count, const PaletteEntry* entries);
unsigned get_palette_entries(Hpalette palette, unsigned start, unsigned count, PaletteEntry* out);

// Objects. Creating and deleting pens and brushes allocates nothing once the
// object table has grown to its working size.
Hpen create_pen(int style, int width, ColorRef colour);
Hbrush create_solid_brush(ColorRef colour);
Hgdiobj get_stock_object(int index);
Hgdiobj select_object(Hdc hdc, Hgdiobj object);  // returns the previous object of that kind
bool delete_object(Hgdiobj object);              // stock objects and 0 are ignored

// Drawing. Lines leave out their end pixel; coordinates far outside the
// screen are clipped, never wrapped.
bool move_to(Hdc hdc, int x, int y);
bool line_to(Hdc hdc, int x, int y);
ColorRef set_pixel(Hdc hdc, int x, int y, ColorRef colour);
ColorRef get_pixel(Hdc hdc, int x, int y);
int fill_rect(Hdc hdc, const Rect& rect, Hbrush brush);

}  // namespace plat
