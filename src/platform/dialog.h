// Dialog templates, the modal dialog manager and the calls a dialog
// procedure makes on its controls. Dialogs are drawn by the platform on the
// emulated display in the reserved colours, so colour cycling never touches
// them, and the pixels beneath come back when a dialog closes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace plat {

enum class ControlKind : std::uint8_t {
  push_button,
  default_button,  // a push button that Enter presses when no other has the focus
  check_box,       // automatic: a click or Space toggles it
  static_text,     // "&" marks the mnemonic, "&&" is an ampersand
  edit,            // one line
  icon,            // a program icon, named by the text
};

// Positions and sizes in dialog units: a quarter of the font's average
// character width across, an eighth of its height down.
struct ControlTemplate {
  ControlKind kind = ControlKind::static_text;
  int id = -1;
  const char* text = "";
  int x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t style = 0;  // WS_TABSTOP, WS_DISABLED, BS_LEFTTEXT, ES_PASSWORD
};

struct DialogTemplate {
  const char* name = "";
  const char* caption = "";
  int cx = 0, cy = 0;  // the client area; a dialog stands centred on the screen
  std::uint32_t style = 0;  // WS_SYSMENU
  const ControlTemplate* controls = nullptr;
  std::size_t count = 0;
};

// The program's templates, as the platform loads them by name (without
// regard to case). The table must outlive every dialog.
void install_dialog_resources(const DialogTemplate* table, std::size_t count);

// Runs the named dialog modally over its owner, which is disabled meanwhile.
// WM_INITDIALOG goes to `proc` once the controls exist; a non-zero answer
// puts the focus on the first control that takes it. The result is the one
// given to end_dialog, or -1 when the dialog cannot be shown (no template,
// no font).
int dialog_box(Hinstance instance, const char* template_name, Hwnd owner, DlgProc proc);
bool end_dialog(Hwnd dialog, int result);

Hwnd get_dlg_item(Hwnd dialog, int id);
int get_dlg_ctrl_id(Hwnd control);
// The text of a control, in UTF-8, cut to `size` - 1 bytes on a character
// boundary; the length copied.
int get_dlg_item_text(Hwnd dialog, int id, char* buffer, int size);
bool set_dlg_item_text(Hwnd dialog, int id, const char* text);
bool check_dlg_button(Hwnd dialog, int id, unsigned check);  // BST_CHECKED or BST_UNCHECKED
unsigned is_dlg_button_checked(Hwnd dialog, int id);
std::int32_t send_dlg_item_message(Hwnd dialog, int id, std::uint16_t message, std::uint16_t wparam,
                                   std::int32_t lparam);

// Scale of the dialogs on this screen: a whole factor, so that they read as
// well at 3840x2160 as at 640x480.
int dialog_scale();

}  // namespace plat
