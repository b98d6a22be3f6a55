// The configuration dialogs until their templates and procedures exist: each
// says so in a message box and counts as not shown.
#include "app/app.h"
#include "lib/report.h"

namespace {

constexpr const char* caption = "Orvale";

}  // namespace

int setup_dialog(plat::Hwnd) {
  report(caption, "The configuration dialog is not available in this build.");
  return -1;
}

int password_setup_dialog(plat::Hwnd) {
  report(caption, "The password setup dialog is not available in this build.");
  return -1;
}

// Called from the running saver, where a message box would only get in the
// way: the hot key simply finds no dialog.
int options_dialog(plat::Hwnd) { return -1; }
