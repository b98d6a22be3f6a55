// The password setup: set, change or remove the saver's password, kept in
// the settings in its scrambled form.
#include <cstring>

#include "app/app.h"
#include "dialogs/dialogs.h"
#include "lib/string.h"
#include "platform/dialog.h"
#include "platform/user.h"
#include "res/resources.h"
#include "saver/savewin.h"

namespace {

constexpr const char* message_caption = "Brackwen";
constexpr const char* enter_new = "Enter new password";
constexpr const char* old_wrong = "Old password is not correct";
constexpr const char* retype_differs = "Retyped password is not the same as the new password";
constexpr const char* enter_old = "Enter old password";

// A field's text: at most password_max characters of up to four bytes.
constexpr std::size_t field_size = 4 * password_max + 1;

bool ticked(plat::Hwnd dialog) { return plat::is_dlg_button_checked(dialog, ctl::is_protected) != 0; }

void enable(plat::Hwnd dialog, int id, bool on) { plat::enable_window(plat::get_dlg_item(dialog, id), on); }

// A refusal: the message, then the focus to the field it names.
void refuse(plat::Hwnd dialog, const char* text, int field) {
  // The box comes first and the focus second, so the user is back in the field to correct once the
  // message is dismissed.
  plat::message_box(0, text, message_caption, plat::MB_OK | plat::MB_ICONHAND);
  plat::set_focus(plat::get_dlg_item(dialog, field));
}

// True when the dialog may end.
bool accept(plat::Hwnd dialog) {
  String stored = stored_password();
  // With nothing stored, the old-password checks in both branches below are skipped, so a first
  // password can be set with the old field empty.
  const bool has_stored = stored.text()[0] != '\0';
  char old_text[field_size], new_text[field_size], retype_text[field_size];
  plat::get_dlg_item_text(dialog, ctl::old_field, old_text, sizeof old_text);
  plat::get_dlg_item_text(dialog, ctl::new_field, new_text, sizeof new_text);
  plat::get_dlg_item_text(dialog, ctl::retype_field, retype_text, sizeof retype_text);
  // The old password is compared as typed: capitals do not match here.
  const bool old_matches = std::strcmp(old_text, stored.text()) == 0;
  // A failure clears this flag instead of returning, so that every path still reaches the wipes at
  // the end.
  bool ok = true;
  if (ticked(dialog)) {
    String fresh(new_text), retype(retype_text);
    // Both copies are lowered before they are compared and saved: "Abc" retyped as "aBC" is
    // accepted and kept as "abc".
    fresh.lower();
    retype.lower();
    // The checks form one chain, so only the first failure is reported: empty new password, then
    // wrong old one, then differing retype.
    if (fresh.text()[0] == '\0') {
      ok = false;
      refuse(dialog, enter_new, ctl::new_field);
    } else if (has_stored && !old_matches) {
      ok = false;
      refuse(dialog, old_wrong, ctl::old_field);
    } else if (std::strcmp(retype.text(), fresh.text()) != 0) {
      ok = false;
      refuse(dialog, retype_differs, ctl::new_field);
    } else {
      // Scrambling changes the string in place, so it must come after the comparison with the
      // retyped text.
      fresh.scramble(password_key());
      if (!write_setting(key_password, fresh.text())) {
        ok = false;
        tell_unsaved(dialog);
      }
    }
    fresh.wipe();
    retype.wipe();
  } else if (has_stored) {
    // A cleared box over a stored password asks for its removal, which needs the old password too;
    // an empty field gets its own message.
    if (old_text[0] == '\0') {
      ok = false;
      refuse(dialog, enter_old, ctl::old_field);
    } else if (!old_matches) {
      ok = false;
      refuse(dialog, old_wrong, ctl::old_field);
    } else if (!write_setting(key_password, nullptr)) {
      ok = false;
      tell_unsaved(dialog);
    }
  }
  stored.wipe();
  // These buffers go out of scope next; wipe() writes through a volatile pointer, so the compiler
  // cannot drop the stores as dead.
  wipe(old_text, sizeof old_text);
  wipe(new_text, sizeof new_text);
  wipe(retype_text, sizeof retype_text);
  return ok;
}

// Keeps nothing between messages: the controls hold the state, and accept() reads the stored
// password afresh at each OK. The result is 1 for a message handled here, else 0.
std::int32_t password_setup_proc(plat::Hwnd dialog, std::uint16_t message, std::uint16_t wparam, std::int32_t) {
  switch (message) {
    case plat::WM_INITDIALOG: {
      // Any stored text counts here, whether it unscrambles or not.
      const bool stored = !read_setting(key_password, "").empty();
      if (stored) plat::check_dlg_button(dialog, ctl::is_protected, plat::BST_CHECKED);
      enable(dialog, ctl::old_label, stored);
      enable(dialog, ctl::old_field, stored);
      enable(dialog, ctl::new_field, stored);
      enable(dialog, ctl::retype_field, stored);
      for (int field : {ctl::old_field, ctl::new_field, ctl::retype_field}) {
        // The buffers in accept() are sized for this limit, so the two must change together.
        plat::send_dlg_item_message(dialog, field, plat::EM_LIMITTEXT, password_max, 0);
        plat::set_dlg_item_text(dialog, field, "");
      }
      return 1;
    }
    case plat::WM_COMMAND:
      switch (wparam) {
        case ctl::is_protected: {
          // The old label and field keep the state they started with.
          const bool on = ticked(dialog);
          // Disabling a field does not clear it; accept() ignores the new and retyped texts while
          // the box is clear.
          enable(dialog, ctl::new_label, on);
          enable(dialog, ctl::retype_label, on);
          enable(dialog, ctl::new_field, on);
          enable(dialog, ctl::retype_field, on);
          return 1;
        }
        case plat::IDOK:
          // After a refusal or a failed save the dialog stays open for another try.
          if (accept(dialog)) plat::end_dialog(dialog, 1);
          return 1;
        case plat::IDCANCEL:
          plat::end_dialog(dialog, 0);
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

}  // namespace

int password_setup_dialog(plat::Hwnd owner) {
  return plat::dialog_box(app.instance, setup_password_template, owner, password_setup_proc);
}
