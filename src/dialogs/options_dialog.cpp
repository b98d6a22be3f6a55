// The options dialog: the three switches of the settings file, and the way
// on to the password setup.
#include "dialogs/dialogs.h"

#include "app/app.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "res/resources.h"
#include "saver/savewin.h"

namespace {

struct Switch {
  int box;
  const char* key;
};
// Saved in this order.
constexpr Switch switches[] = {
    {ctl::hide_mouse, key_hide_mouse},
    {ctl::ignore_mouse, key_ignore_mouse},
    {ctl::stay_on_top, key_stay_on_top},
};

// The password is only offered on the platform version it was made for.
bool platform_is_3_10() { return ((plat::get_version() >> 8) & 0xFF) == 10; }

std::int32_t options_proc(plat::Hwnd dialog, std::uint16_t message, std::uint16_t wparam, std::int32_t) {
  switch (message) {
    case plat::WM_INITDIALOG:
      caption_with_version(dialog, " Version ");
      if (!platform_is_3_10()) {
        const plat::Hwnd button = plat::get_dlg_item(dialog, ctl::password);
        plat::enable_window(button, false);
        plat::set_window_pos(button, 0, 0, 0, 0, 0,
                             plat::SWP_HIDEWINDOW | plat::SWP_NOZORDER | plat::SWP_NOMOVE | plat::SWP_NOSIZE);
      }
      for (const Switch& s : switches)
        if (setting_is_yes(s.key)) plat::check_dlg_button(dialog, s.box, plat::BST_CHECKED);
      return 1;
    case plat::WM_COMMAND:
      switch (wparam) {
        case plat::IDOK:
          // Ends only once every switch is written; else it stays, as set.
          for (const Switch& s : switches) {
            if (!write_setting(s.key, plat::is_dlg_button_checked(dialog, s.box) ? value_yes : value_no)) {
              tell_unsaved(dialog);
              return 1;
            }
          }
          plat::end_dialog(dialog, 1);
          return 1;
        case plat::IDCANCEL:
          plat::end_dialog(dialog, 0);
          return 1;
        case ctl::password:
          // The password setup writes for itself, however this dialog ends.
          password_setup_dialog(dialog);
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

}  // namespace

int options_dialog(plat::Hwnd owner) { return plat::dialog_box(app.instance, options_template, owner, options_proc); }
