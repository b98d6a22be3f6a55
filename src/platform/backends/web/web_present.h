// Presenting the emulated display on the page's canvas: the framebuffer
// converted to RGBA in wasm memory and put on the canvas through an
// ImageData view of that memory, only where it changed and at most once a
// refresh. The canvas fills the page in physical pixels, or, for the
// dialogs of the configuration modes, shows their part of the display alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/types.h"

namespace plat {

class WebPresenter {
 public:
  static constexpr std::uint64_t refresh_us = 1'000'000 / 60;

  // Shows only `area` of the display at its own size, with the title as the
  // page's; null: the whole display, filling the page.
  void set_area(const Rect* area, const char* title);
  // The page changed size or went to full screen: lay the canvas out again.
  void page_resized() { layout_due_ = true; }
  // Lays the canvas out now if it is due, so that a point of the page is
  // read against the layout the visitor sees, before the next present.
  void lay_out_if_due();

  // The platform asked for the display to be shown.
  void request() { frame_due_ = true; }
  // Something waits to be shown: a request, a change, a new layout.
  bool pending() const;
  std::uint64_t next_present_us() const { return next_present_us_; }
  // Shows what changed when something waits and the refresh is due.
  void present_if_due(std::uint64_t now_us);

  // The display pixel under a point of the page (CSS pixels from the top
  // left of the viewport), kept on the display.
  Point to_display(double client_x, double client_y) const;

 private:
  void lay_out();
  void convert(const Rect& r);

  bool area_mode_ = false;
  Rect area_;
  std::string title_;
  bool layout_due_ = true;
  bool frame_due_ = false;
  bool fresh_ = true;  // all of the shown part is to be put
  std::uint32_t generation_ = 0;
  std::uint64_t next_present_us_ = 0;
  std::vector<std::uint32_t> rgba_;  // the whole display, as the canvas takes it
  std::vector<Rect> changed_;
  PixelTable table_;
  // Where the canvas sits on the page, in CSS pixels, and the part of the
  // display it shows.
  double css_left_ = 0;
  double css_top_ = 0;
  double css_scale_ = 1;  // CSS pixels a display pixel
  Rect shown_;
};

}  // namespace plat
