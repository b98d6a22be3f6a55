// Drawing contexts and the drawing objects, each restoring what it changed.
#pragma once

#include <cstdint>

#include "gfx/colour.h"
#include "platform/types.h"

class MainWin;
class Palette;

// A context the program made itself is deleted with its object.
class DC {
 public:
  DC() = default;
  virtual ~DC();
  DC(const DC&) = delete;
  DC& operator=(const DC&) = delete;

  plat::Hdc hdc = 0;
};

// Owns its platform pen; it must be deselected before it is destroyed.
class Pen {
 public:
  // A width below 1 becomes 1; a palette-index colour stays an index.
  Pen(const Colour& colour, int width, int style);
  ~Pen();
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;

  plat::Hpen handle = 0;
  std::int16_t width = 1;
  std::int16_t style = 0;
};

// A solid brush; without the palette in use its colour is plain RGB.
class Brush {
 public:
  explicit Brush(Colour colour);
  ~Brush();
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;

  plat::Hbrush handle = 0;
  std::int16_t owned = 0;
};

// Lives for exactly one paint message: it begins the paint when made and
// ends it when destroyed, putting back every object it selected.
class PaintDC : public DC {
 public:
  explicit PaintDC(MainWin& window);
  ~PaintDC() override;

  void select_pen(const Pen& pen);
  void restore_pen();
  void restore_brush();
  void restore_font();
  void select_palette(Palette& palette);
  void fill_screen(const Brush& brush);

  plat::PaintStruct paint;
  MainWin* window = nullptr;
  plat::Hgdiobj old_font = 0;
  plat::Hgdiobj old_pen = 0;
  plat::Hgdiobj old_brush = 0;
};
