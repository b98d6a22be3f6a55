// Handles, records and constants of the windowing platform that the saver is
// written against. Message and command numbers keep the old platform's values.
#pragma once

#include <cstdint>

namespace plat {

// Handles are small integers; 0 is "none". Each kind has its own number space
// inside the platform, so a handle of one kind is never taken for another.
using Handle = std::uint32_t;
using Hwnd = Handle;
using Hdc = Handle;
using Hgdiobj = Handle;  // pens, brushes, palettes, fonts
using Hpen = Handle;
using Hbrush = Handle;
using Hpalette = Handle;
using Hfont = Handle;
using Hinstance = Handle;
using Hicon = Handle;
using Hcursor = Handle;
using Hmenu = Handle;
using Haccel = Handle;

// A colour reference: red bits 0..7, green 8..15, blue 16..23, kind in the top
// byte (0 plain RGB, 1 palette index, 2 palette-relative RGB).
using ColorRef = std::uint32_t;
constexpr ColorRef rgb(int r, int g, int b) {
  return ColorRef(r & 0xFF) | ColorRef(g & 0xFF) << 8 | ColorRef(b & 0xFF) << 16;
}
constexpr ColorRef palette_index(int i) { return 0x01000000u | ColorRef(i & 0xFFFF); }
constexpr ColorRef palette_rgb(int r, int g, int b) { return 0x02000000u | rgb(r, g, b); }

struct Point {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// Exclusive on the right and bottom, as the platform's own rectangles are.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct PaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t flags = 0;
};
constexpr std::uint8_t PC_RESERVED = 0x01;  // entry may be animated

// One queued message. `ch` is the character a key press makes, carried for
// translate_message; window procedures never see it.
struct Msg {
  Hwnd hwnd = 0;
  std::uint16_t message = 0;
  std::uint16_t wparam = 0;
  std::int32_t lparam = 0;
  std::uint32_t time = 0;
  Point pt;
  char32_t ch = 0;
  // A key from the keyboard: it goes to the window that has the focus when
  // it is taken from the queue, as typing follows the focus.
  bool to_focus = false;
};

using WndProc = std::int32_t (*)(Hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam);
// Dialog procedure: returns non-zero when it handled the message.
using DlgProc = std::int32_t (*)(Hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam);

struct WndClass {
  std::uint32_t style = 0;
  WndProc proc = nullptr;
  int cls_extra = 0;
  int wnd_extra = 0;
  Hinstance instance = 0;
  Hicon icon = 0;
  Hcursor cursor = 0;
  Hbrush background = 0;
  const char* menu_name = nullptr;
  const char* class_name = nullptr;
};

struct PaintStruct {
  Hdc hdc = 0;
  bool erase = false;
  Rect paint;
};

constexpr std::int32_t make_long(int lo, int hi) {
  return std::int32_t(std::uint32_t(std::uint16_t(lo)) | std::uint32_t(std::uint16_t(hi)) << 16);
}
constexpr std::uint16_t lo_word(std::int32_t v) { return std::uint16_t(std::uint32_t(v) & 0xFFFF); }
constexpr std::uint16_t hi_word(std::int32_t v) { return std::uint16_t(std::uint32_t(v) >> 16); }

// Messages.
constexpr std::uint16_t WM_NULL = 0x0000;
constexpr std::uint16_t WM_CREATE = 0x0001;
constexpr std::uint16_t WM_DESTROY = 0x0002;
constexpr std::uint16_t WM_MOVE = 0x0003;
constexpr std::uint16_t WM_SIZE = 0x0005;
constexpr std::uint16_t WM_ACTIVATE = 0x0006;
constexpr std::uint16_t WM_SETFOCUS = 0x0007;
constexpr std::uint16_t WM_KILLFOCUS = 0x0008;
constexpr std::uint16_t WM_ENABLE = 0x000A;
constexpr std::uint16_t WM_SETTEXT = 0x000C;
constexpr std::uint16_t WM_GETTEXT = 0x000D;
constexpr std::uint16_t WM_PAINT = 0x000F;
constexpr std::uint16_t WM_CLOSE = 0x0010;
constexpr std::uint16_t WM_QUIT = 0x0012;
constexpr std::uint16_t WM_ERASEBKGND = 0x0014;
constexpr std::uint16_t WM_SYSCOLORCHANGE = 0x0015;
constexpr std::uint16_t WM_SHOWWINDOW = 0x0018;
constexpr std::uint16_t WM_ACTIVATEAPP = 0x001C;
constexpr std::uint16_t WM_SETCURSOR = 0x0020;
constexpr std::uint16_t WM_DISPLAYCHANGE = 0x007E;  // wparam: bits a pixel; lparam: width, height
constexpr std::uint16_t WM_NCACTIVATE = 0x0086;
constexpr std::uint16_t WM_KEYDOWN = 0x0100;
constexpr std::uint16_t WM_KEYUP = 0x0101;
constexpr std::uint16_t WM_CHAR = 0x0102;
constexpr std::uint16_t WM_DEADCHAR = 0x0103;
constexpr std::uint16_t WM_SYSKEYDOWN = 0x0104;
constexpr std::uint16_t WM_SYSKEYUP = 0x0105;
constexpr std::uint16_t WM_SYSCHAR = 0x0106;
constexpr std::uint16_t WM_SYSDEADCHAR = 0x0107;
constexpr std::uint16_t WM_INITDIALOG = 0x0110;
constexpr std::uint16_t WM_COMMAND = 0x0111;
constexpr std::uint16_t WM_SYSCOMMAND = 0x0112;
constexpr std::uint16_t WM_TIMER = 0x0113;
constexpr std::uint16_t WM_INITMENU = 0x0116;
constexpr std::uint16_t WM_MENUSELECT = 0x011F;
constexpr std::uint16_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint16_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint16_t WM_LBUTTONUP = 0x0202;
constexpr std::uint16_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint16_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint16_t WM_RBUTTONUP = 0x0205;
constexpr std::uint16_t WM_RBUTTONDBLCLK = 0x0206;
constexpr std::uint16_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint16_t WM_MBUTTONUP = 0x0208;
constexpr std::uint16_t WM_MBUTTONDBLCLK = 0x0209;
constexpr std::uint16_t WM_USER = 0x0400;

// Control messages and notifications.
constexpr std::uint16_t BM_GETCHECK = WM_USER + 0;
constexpr std::uint16_t BM_SETCHECK = WM_USER + 1;
constexpr std::uint16_t EM_SETSEL = WM_USER + 1;  // wparam 0, lparam: start in the low word, end in the high (-1: all)
constexpr std::uint16_t EM_GETSEL = WM_USER + 0;  // start in the low word of the result, end in the high
constexpr std::uint16_t EM_LIMITTEXT = WM_USER + 21;
constexpr std::uint16_t EM_SETPASSWORDCHAR = WM_USER + 28;
constexpr std::uint16_t BN_CLICKED = 0;
constexpr unsigned BST_UNCHECKED = 0;
constexpr unsigned BST_CHECKED = 1;

// Mouse message wparam: buttons and keys held.
constexpr std::uint16_t MK_LBUTTON = 0x0001;
constexpr std::uint16_t MK_RBUTTON = 0x0002;
constexpr std::uint16_t MK_SHIFT = 0x0004;
constexpr std::uint16_t MK_CONTROL = 0x0008;
constexpr std::uint16_t MK_MBUTTON = 0x0010;

// System commands.
constexpr std::uint16_t SC_CLOSE = 0xF060;
constexpr std::uint16_t SC_TASKLIST = 0xF130;
constexpr std::uint16_t SC_SCREENSAVE = 0xF140;

// Dialog results and control ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Virtual keys.
constexpr std::uint16_t VK_BACK = 0x08;
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_RETURN = 0x0D;
constexpr std::uint16_t VK_SHIFT = 0x10;
constexpr std::uint16_t VK_CONTROL = 0x11;
constexpr std::uint16_t VK_MENU = 0x12;  // Alt
constexpr std::uint16_t VK_PAUSE = 0x13;
constexpr std::uint16_t VK_CAPITAL = 0x14;
constexpr std::uint16_t VK_ESCAPE = 0x1B;
constexpr std::uint16_t VK_SPACE = 0x20;
constexpr std::uint16_t VK_PRIOR = 0x21;  // Page Up
constexpr std::uint16_t VK_NEXT = 0x22;   // Page Down
constexpr std::uint16_t VK_END = 0x23;
constexpr std::uint16_t VK_HOME = 0x24;
constexpr std::uint16_t VK_LEFT = 0x25;
constexpr std::uint16_t VK_UP = 0x26;
constexpr std::uint16_t VK_RIGHT = 0x27;
constexpr std::uint16_t VK_DOWN = 0x28;
constexpr std::uint16_t VK_INSERT = 0x2D;
constexpr std::uint16_t VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
constexpr std::uint16_t VK_F1 = 0x70;  // VK_F1 + n - 1 is Fn, up to F12
constexpr std::uint16_t VK_F5 = 0x74;
constexpr std::uint16_t VK_F10 = 0x79;
constexpr std::uint16_t VK_F12 = 0x7B;
constexpr std::uint16_t VK_OEM_MINUS = 0xBD;
constexpr std::uint16_t VK_OEM_PLUS = 0xBB;
constexpr std::uint16_t VK_OEM_OTHER = 0xDF;  // any other key that makes a character

// Class styles.
constexpr std::uint32_t CS_VREDRAW = 0x0001;
constexpr std::uint32_t CS_HREDRAW = 0x0002;
constexpr std::uint32_t CS_SAVEBITS = 0x0800;

// Window styles.
constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_CHILD = 0x40000000;  // placed in the parent's client area
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_DISABLED = 0x08000000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr std::uint32_t BS_LEFTTEXT = 0x0020;  // a check box's text on the left
constexpr std::uint32_t ES_PASSWORD = 0x0020;  // an edit field shows its password character
constexpr int CW_USEDEFAULT = std::int16_t(0x8000);

// show_window commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// set_window_pos.
constexpr Hwnd HWND_TOPMOST = Hwnd(-1);
constexpr Hwnd HWND_NOTOPMOST = Hwnd(-2);
constexpr unsigned SWP_NOSIZE = 0x0001;
constexpr unsigned SWP_NOMOVE = 0x0002;
constexpr unsigned SWP_NOZORDER = 0x0004;
constexpr unsigned SWP_HIDEWINDOW = 0x0080;

// Window data offsets.
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_ID = -12;
constexpr int GWL_STYLE = -16;

// peek_message.
constexpr unsigned PM_NOREMOVE = 0x0000;
constexpr unsigned PM_REMOVE = 0x0001;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// Device capabilities.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int RC_PALETTE = 0x0100;

// Pens and stock objects.
constexpr int PS_SOLID = 0;
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int BLACK_PEN = 7;
constexpr int WHITE_PEN = 6;
constexpr int PS_NULL = 5;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_PALETTE = 15;
constexpr ColorRef CLR_INVALID = 0xFFFFFFFFu;  // set_pixel/get_pixel outside the clip

// Message boxes.
constexpr unsigned MB_OK = 0x0000;
constexpr unsigned MB_ICONHAND = 0x0010;
constexpr unsigned MB_ICONEXCLAMATION = 0x0030;
constexpr unsigned MB_ICONINFORMATION = 0x0040;
constexpr unsigned MB_ICONMASK = 0x00F0;

// Free system resources.
constexpr int GFSR_SYSTEMRESOURCES = 0;
constexpr int GFSR_GDIRESOURCES = 1;
constexpr int GFSR_USERRESOURCES = 2;

// Standard cursors and icons, as resource numbers.
constexpr int IDC_ARROW = 32512;
constexpr int IDI_APPLICATION = 32512;

}  // namespace plat
