// The password prompt of a locked saver. It cannot be closed or moved through
// its system menu or Alt+F4; only OK and Cancel end it.
#include "dialogs/dialogs.h"

#include "app/app.h"
#include "platform/dialog.h"
#include "res/resources.h"
#include "saver/savewin.h"

namespace {

// Where OK copies the field, for the one prompt that is up.
char* entry_buffer = nullptr;
std::size_t entry_size = 0;

std::int32_t password_proc(plat::Hwnd dialog, std::uint16_t message, std::uint16_t wparam, std::int32_t) {
  switch (message) {
    case plat::WM_INITDIALOG:
      caption_with_version(dialog, " Version ");
      plat::send_dlg_item_message(dialog, ctl::entry, plat::EM_LIMITTEXT, password_max, 0);
      plat::send_dlg_item_message(dialog, ctl::entry, plat::EM_SETPASSWORDCHAR, '*', 0);
      return 1;
    case plat::WM_SYSCOMMAND:
      return 1;
    case plat::WM_COMMAND:
      if (wparam == plat::IDOK) {
        // The field holds at most password_max characters, all of which fit.
        plat::get_dlg_item_text(dialog, ctl::entry, entry_buffer, int(entry_size));
        plat::end_dialog(dialog, 1);
        return 1;
      }
      if (wparam == plat::IDCANCEL) {
        plat::end_dialog(dialog, 0);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int password_dialog(plat::Hwnd owner, char* entry, std::size_t size) {
  if (!entry || size == 0) return -1;
  entry[0] = '\0';
  entry_buffer = entry;
  entry_size = size;
  const int result = plat::dialog_box(app.instance, password_template, owner, password_proc);
  entry_buffer = nullptr;
  entry_size = 0;
  return result;
}
