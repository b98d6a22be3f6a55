// Seams between the dialog manager (dialog.cpp), its message boxes
// (message_box.cpp) and its controls (control_*.cpp); nothing else includes
// this.
#pragma once

#include <cstdint>

#include "platform/dialog.h"
#include "platform/types.h"

namespace plat::dialog_internal {

constexpr const char* dialog_class = "#32770";
constexpr const char* button_class = "Button";
constexpr const char* static_class = "Static";
constexpr const char* edit_class = "Edit";

// Button and static styles, as the kinds of the templates become.
constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr std::uint32_t BS_TYPEMASK = 0xF;
constexpr std::uint32_t SS_ICON = 0x3;
constexpr std::uint32_t SS_TYPEMASK = 0xF;
constexpr std::uint32_t SS_NOPREFIX = 0x80;  // "&" is shown as it stands

// Registers each control class once; false when one cannot be.
bool register_button_class();
bool register_static_class();
bool register_edit_class();
// A system class of the controls, registered on first use.
bool register_control_class(const char* name, WndProc proc);

// The button is the one Enter presses: the focused push button, else the
// dialog's default button when no push button has the focus.
bool shows_as_default(Hwnd button);
// The focus moved onto or away from a push button: the default look moves.
void focus_moved(Hwnd control);
// WM_COMMAND from a control to its dialog.
void notify(Hwnd control, std::uint16_t code);
// The control takes typed characters, so bare letters are not mnemonics.
bool is_edit(Hwnd control);

// The window procedure's extra bytes hold control state in these slots.
constexpr int slot_state = 0;
constexpr int slot_more = 4;
constexpr int control_extra = 8;

// Runs a dialog made from `t` modally over `owner` to its end; its result,
// -1 when it cannot be made.
int run_dialog(Hinstance instance, const DialogTemplate& t, Hwnd owner, DlgProc proc);

}  // namespace plat::dialog_internal
