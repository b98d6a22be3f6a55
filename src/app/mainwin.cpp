// The window framework: creation from the shared defaults, the one window
// procedure, the message table and the application's message loop.
#include "app/mainwin.h"

#include "app/app.h"
#include "gfx/dc.h"
#include "gfx/palette.h"
#include "platform/gdi.h"
#include "platform/user.h"

CreationDefaults creation_defaults;

namespace {

constexpr const char* default_class_name = "KMR_MAIN_WIN";
constexpr const char* menu_name = "APP_MENU";
constexpr int object_offset = 0;  // where the window's extra bytes hold its object
constexpr std::uint16_t close_command = 256;
constexpr plat::Hinstance system_instance = 0;  // the owner of the system's classes

void reset_creation_defaults(const char* class_name) {
  CreationDefaults& d = creation_defaults;
  d = CreationDefaults{};
  d.cls.style = plat::CS_HREDRAW | plat::CS_VREDRAW;
  d.cls.proc = plat::def_window_proc;
  d.cls.cls_extra = 0;
  d.cls.wnd_extra = 4;
  d.cls.instance = app.instance;
  d.cls.icon = 0;
  d.cls.cursor = plat::load_cursor(0, plat::IDC_ARROW);
  d.cls.background = plat::get_stock_object(plat::WHITE_BRUSH);
  d.cls.menu_name = nullptr;
  d.cls.class_name = class_name ? class_name : default_class_name;
  d.default_rect = true;
}

}  // namespace

MainWin::MainWin(const char* class_name) { reset_creation_defaults(class_name); }

void MainWin::destroy() { plat::destroy_window(hwnd); }

bool MainWin::create(const char* title) {
  CreationDefaults& d = creation_defaults;
  plat::WndClass known;
  // Looks among this instance's classes, then the system's; a class that
  // exists keeps its own settings.
  if (!plat::get_class_info(app.instance, d.cls.class_name, &known) &&
      !plat::get_class_info(system_instance, d.cls.class_name, &known)) {
    plat::register_class(d.cls);
  }
  if (title) d.title = title;

  int x = plat::CW_USEDEFAULT, y = plat::CW_USEDEFAULT;
  int width = plat::CW_USEDEFAULT, height = plat::CW_USEDEFAULT;
  if (!d.default_rect) {
    x = d.left;
    y = d.top;
    width = d.right - d.left + 1;  // the rectangle is inclusive
    height = d.bottom - d.top + 1;
  }
  hwnd = plat::create_window_ex(d.ex_style, d.cls.class_name, d.title, d.style, x, y, width, height,
                                d.parent ? d.parent->hwnd : 0, d.menu, app.instance, d.param);
  if (hwnd == 0) return false;

  prev_proc = plat::set_window_proc(hwnd, subclass_proc);
  plat::set_window_long(hwnd, object_offset, reinterpret_cast<std::intptr_t>(this));
  return true;
}

MainWin* window_of(plat::Hwnd hwnd) {
  if (hwnd == 0) return nullptr;
  return reinterpret_cast<MainWin*>(plat::get_window_long(hwnd, object_offset));
}

std::int32_t subclass_proc(plat::Hwnd hwnd, std::uint16_t message, std::uint16_t wparam,
                           std::int32_t lparam) {
  WinMsg msg;
  msg.message = message;
  msg.wparam = wparam;
  msg.lparam = lparam;
  MainWin* window = window_of(hwnd);
  if (!window) return 0;
  return window->window_proc(msg);
}

std::int32_t MainWin::window_proc(WinMsg& msg) {
  if (dispatch(msg)) return msg.result;
  return plat::call_window_proc(prev_proc, hwnd, msg.message, msg.wparam, msg.lparam);
}

int MainWin::dispatch(WinMsg& msg) {
  using namespace plat;
  const std::uint16_t lo = lo_word(msg.lparam);
  const std::uint16_t hi = hi_word(msg.lparam);
  switch (msg.message) {
    case WM_DESTROY:
      // The program has one framework window; its end is the end of the loop.
      post_quit_message(0);
      return 0;
    case WM_MOVE:
      return on_move(msg.lparam);
    case WM_SIZE: {
      Rect r = client_rect(this);
      r.right = r.left + lo;
      r.bottom = r.top + hi;
      return on_size(r, msg.wparam);
    }
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
      return on_activate(msg.wparam, hi);
    case WM_SETFOCUS:
      return on_set_focus(window_of(msg.wparam));
    case WM_KILLFOCUS:
      return on_kill_focus(window_of(msg.wparam));
    case WM_ENABLE:
      return on_enable(msg.wparam);
    case WM_PAINT:
      return on_paint();
    case WM_CLOSE:
      return on_close();
    case WM_SYSCOLORCHANGE:
    case WM_NCACTIVATE:
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR:
    case WM_SYSKEYDOWN:
      return on_key(msg);
    case WM_COMMAND:
      return on_command(msg.wparam, hi);
    case WM_SYSCOMMAND:
      // No framework window lets the platform start another saver through it
      // or closes from the system menu.
      if (msg.wparam == SC_SCREENSAVE || msg.wparam == SC_CLOSE) return 1;
      return on_command(msg.wparam, 0);
    case WM_TIMER:
      return on_timer(msg.wparam);
    case WM_DISPLAYCHANGE:
      return on_display_change(msg.wparam, lo, hi);
    case WM_INITMENU:
      return on_init_menu(Hmenu(msg.wparam));
    case WM_MENUSELECT:
      return on_menu_select(msg.wparam, lo);
    default:
      if (msg.message >= WM_MOUSEMOVE && msg.message <= WM_MBUTTONDBLCLK) {
        return on_mouse(msg.message, Point{std::int16_t(lo), std::int16_t(hi)}, msg.wparam);
      }
      return on_message(msg);
  }
}

MenuWin::MenuWin(const char* class_name) : MainWin(class_name) {
  creation_defaults.style = plat::WS_OVERLAPPEDWINDOW;
  creation_defaults.cls.menu_name = menu_name;
  plat::Hicon icon = app.load_icon(static_cast<const char*>(nullptr));
  if (icon == 0) icon = plat::load_icon(0, plat::IDI_APPLICATION);
  creation_defaults.cls.icon = icon;
}

int MenuWin::on_close() {
  if (can_close()) destroy();
  return 1;
}

int MenuWin::on_paint() {
  PaintDC dc(*this);
  paint(dc);
  return 1;
}

int MenuWin::on_command(int id, int) {
  if (id != close_command) return 0;
  plat::send_message(hwnd, plat::WM_CLOSE, 0, 0);
  return 1;
}

plat::Rect client_rect(MainWin* window) {
  plat::Rect r;
  if (!window) {
    r.right = screen.width;
    r.bottom = screen.height;
    return r;
  }
  plat::get_client_rect(window->hwnd, &r);
  return r;
}

void show_cursor(int flag) { plat::set_cursor(flag ? plat::load_cursor(0, plat::IDC_ARROW) : 0); }

void App::message_loop() {
  MenuWin* window = main_window.get();
  const plat::Hwnd hwnd = window ? window->hwnd : 0;
  plat::show_window(hwnd, cmd_show);
  plat::update_window(hwnd);

  // Polling only lasts while idle asks for it; once idle says 0 the loop
  // blocks in the platform for the rest of the run.
  int polling = 1;
  plat::Msg msg;
  for (;;) {
    if (polling) {
      if (!plat::peek_message(&msg, 0, 0, 0, plat::PM_REMOVE)) {
        polling = window ? window->idle() : 0;
        continue;
      }
      if (msg.message == plat::WM_QUIT) break;
    } else if (!plat::get_message(&msg, 0, 0, 0)) {
      break;
    }
    // No accelerator table is ever loaded, so `accel` stays 0 and every
    // message goes through the ordinary translation.
    plat::translate_message(msg);
    plat::dispatch_message(msg);
  }
  exit_code = msg.wparam;
}
