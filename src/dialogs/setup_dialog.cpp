// The setup dialog of the configuration mode: OK, Options, Uninstall, Cancel.
#include "dialogs/dialogs.h"

#include <cstdio>

#include "app/app.h"
#include "lib/report.h"
#include "platform/dialog.h"
#include "platform/kernel.h"
#include "res/resources.h"

namespace {

constexpr const char* uninstall_channel = "Uninstall";

// The note names the way the program was installed: the package's removal
// command when it was built for a package, else the program file as
// installed here. Nothing is deleted.
void show_uninstall_note() {
#ifdef ORVALE_PACKAGE_REMOVE
  report(uninstall_channel, "To uninstall Orvale, remove its package: %s", ORVALE_PACKAGE_REMOVE);
#else
  char path[1024];
  if (plat::get_module_file_name(app.instance, path, sizeof path) == 0) std::snprintf(path, sizeof path, "orvale");
  report(uninstall_channel, "To uninstall Orvale, delete the file %s.\n\nYou can find the file using your file manager.",
         path);
#endif
}

std::int32_t setup_proc(plat::Hwnd dialog, std::uint16_t message, std::uint16_t wparam, std::int32_t) {
  switch (message) {
    case plat::WM_INITDIALOG:
      caption_with_version(dialog, " v");
      return 1;
    case plat::WM_COMMAND:
      switch (wparam) {
        case plat::IDOK:
          plat::end_dialog(dialog, 1);
          return 1;
        case plat::IDCANCEL:
          plat::end_dialog(dialog, 0);
          return 1;
        case ctl::options:
          options_dialog(dialog);
          return 1;
        case ctl::uninstall:
          show_uninstall_note();
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

}  // namespace

int setup_dialog(plat::Hwnd owner) { return plat::dialog_box(app.instance, setup_template, owner, setup_proc); }
