// Window objects: one window procedure finds the object of a window and its
// dispatch table turns each message into a call of a virtual handler.
#pragma once

#include <cstdint>

#include "platform/types.h"

class PaintDC;

struct WinMsg {
  std::uint16_t message = 0;
  std::uint16_t wparam = 0;
  std::int32_t lparam = 0;
  std::int32_t result = 0;
};

// The class description and creation values that the next create uses.
struct CreationDefaults {
  plat::WndClass cls;
  const char* title = nullptr;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  std::int16_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive
  bool default_rect = true;                               // CW_USEDEFAULT for position and size
  class MainWin* parent = nullptr;
  plat::Hmenu menu = 0;
  void* param = nullptr;
};
extern CreationDefaults creation_defaults;

class MainWin {
 public:
  explicit MainWin(const char* class_name = nullptr);
  virtual ~MainWin() = default;
  MainWin(const MainWin&) = delete;
  MainWin& operator=(const MainWin&) = delete;

  virtual void destroy();
  virtual std::int32_t window_proc(WinMsg& msg);
  virtual int on_activate(int, int) { return 0; }
  virtual int on_close() { return 0; }
  virtual int on_enable(int) { return 0; }
  virtual int on_set_focus(MainWin*) { return 0; }
  virtual int on_key(WinMsg&) { return 0; }
  virtual int on_kill_focus(MainWin*) { return 0; }
  virtual int on_init_menu(plat::Hmenu) { return 0; }
  virtual int on_menu_select(int, int) { return 0; }
  virtual int on_mouse(int, plat::Point, int) { return 0; }
  virtual int on_move(std::int32_t) { return 0; }
  virtual int on_paint() { return 0; }
  virtual int can_close() { return 1; }
  virtual int query() { return 1; }
  virtual int on_size(const plat::Rect&, int) { return 0; }
  virtual int on_timer(int) { return 0; }
  virtual int on_display_change(int, int, int) { return 0; }  // bits a pixel, width, height
  virtual int on_message(WinMsg&) { return 0; }
  virtual int on_command(int, int) { return 0; }

  bool create(const char* title);
  int dispatch(WinMsg& msg);

  plat::Hwnd hwnd = 0;
  plat::WndProc prev_proc = nullptr;
};

class MenuWin : public MainWin {
 public:
  explicit MenuWin(const char* class_name = nullptr);

  int on_close() override;
  int on_paint() override;
  int on_command(int id, int code) override;
  virtual int idle() { return 0; }
  virtual void paint(PaintDC&) {}  // nothing to draw
};

std::int32_t subclass_proc(plat::Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam);
MainWin* window_of(plat::Hwnd hwnd);
plat::Rect client_rect(MainWin* window);  // null: the screen
void show_cursor(int flag);
