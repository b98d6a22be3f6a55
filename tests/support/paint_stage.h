// A display of a chosen kind with the program's palette made for it, and a
// paint context on a black full-screen window: where effects are drawn in
// tests and benchmarks.
#pragma once

#include <cstdint>
#include <memory>

#include "app/app.h"
#include "app/mainwin.h"
#include "gfx/dc.h"
#include "gfx/palette.h"
#include "platform/display/display.h"
#include "platform/gdi.h"
#include "platform/user.h"

namespace test_support {

inline void open_paint_stage(MainWin& window, std::unique_ptr<PaintDC>& dc, int w, int h, int bits,
                             std::int32_t seed) {
  constexpr const char* class_name = "PaintStageWindow";
  plat::display().reset({w, h, bits});
  app.cmd_line = "/s";
  app.rand.set_seed(seed);
  screen.create_palette();
  static bool registered = false;
  if (!registered) {
    plat::WndClass cls;
    cls.proc = plat::def_window_proc;
    cls.background = plat::Hbrush(plat::get_stock_object(plat::BLACK_BRUSH));
    cls.class_name = class_name;
    registered = plat::register_class(cls);
  }
  window.hwnd = plat::create_window_ex(0, class_name, "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, w, h, 0, 0,
                                       0, nullptr);
  plat::invalidate_rect(window.hwnd, nullptr, true);
  dc = std::make_unique<PaintDC>(window);
  dc->select_palette(*screen.palette);
}

inline void close_paint_stage(MainWin& window, std::unique_ptr<PaintDC>& dc) {
  dc.reset();
  if (window.hwnd != 0) plat::destroy_window(window.hwnd);
  window.hwnd = 0;
  delete screen.palette;
  screen.palette = nullptr;
}

}  // namespace test_support
