// How dialogs and their controls look, and the one place that draws them:
// a canvas on a window's part of the emulated display that writes only the
// reserved colours and never covers the windows in front.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat::look {

// The reserved colours by their system palette index.
enum Colour : std::uint8_t {
  black = 0,
  navy = 4,
  silver = 7,  // the face of dialogs and buttons
  grey = 248,  // shadows, greyed text
  white = 255,
};

// A label with its mnemonic: "&&" is an ampersand, the first single "&"
// marks the letter after it.
struct Label {
  std::string text;     // as shown
  int underline = -1;   // byte offset of the marked character, or -1
  char32_t key = 0;     // the marked character, upper case for letters
};
Label parse_label(const char* text);

// Pixel sizes for the dialogs at the current scale.
struct Metrics {
  int scale = 1;
  int font_px = 12;
  int line_height = 14;
  int ascent = 11;
  int base_x = 7;  // dialog base units: a dialog unit is base_x / 4 across
  int base_y = 14;  // and base_y / 8 down
  int caption_height = 20;
  int border = 3;
};
// False when no font is there.
bool metrics(Metrics* out);
// Dialog units to pixels at the current scale.
int dlu_x(const Metrics& m, int units);
int dlu_y(const Metrics& m, int units);

class Canvas {
 public:
  // Draws in window coordinates of `hwnd`, clipped to it, to its parent, to
  // the screen and away from the windows in front.
  explicit Canvas(Hwnd hwnd);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  void fill(const Rect& r, Colour c);
  void frame(const Rect& r, Colour c, int thickness);
  // A raised (or, with `sunken`, a lowered) edge two pixels wide per scale.
  void edge(const Rect& r, bool sunken, int scale);
  void dotted_frame(const Rect& r);
  // One line of text with its top at y, blended onto `background` into the
  // nearest reserved colours; the mnemonic underlined. Returns its width.
  int text(int x, int y, const Label& label, Colour ink, Colour background, const Metrics& m);
  // A control's label on the dialog's face: black while the control is
  // enabled, else embossed (grey over a white copy a pixel a scale down and
  // to the right).
  void label(int x, int y, const Label& label, bool enabled, const Metrics& m);
  void icon(int x, int y, Hicon icon, int scale);

 private:
  void put(int x, int y, std::uint8_t colour);
  bool visible(int sx, int sy) const;

  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Rect clip_;  // screen coordinates
  std::vector<Rect> in_front_;
  bool drew_ = false;
};

// A control's WM_PAINT: validates the window and, when the font is there,
// hands `paint` a canvas on it.
using Painter = void (*)(Hwnd h, Canvas& c, const Metrics& m);
void paint_control(Hwnd h, Painter paint);

// The width of a text in pixels.
int text_width(const std::string& text, const Metrics& m);

}  // namespace plat::look
