// The program's dialogs, each run modally for its owner. The result is the
// dialog's own, or -1 when it cannot be shown, which every caller takes for
// Cancel.
#pragma once

#include <cstddef>

#include "platform/types.h"

// "SETUP": the configuration mode. 1 for OK, 0 for Cancel.
int setup_dialog(plat::Hwnd owner);
// "REG_OPTIONS": 1 after Save, 0 after Cancel.
int options_dialog(plat::Hwnd owner);
// "SETUP_PASSWORD": 1 when it ends through OK, 0 through Cancel.
int password_setup_dialog(plat::Hwnd owner);
// "PASSWORD": the prompt of a locked saver. After OK (1) the text typed is
// in `entry`, at most password_max characters; 0 for Cancel.
int password_dialog(plat::Hwnd owner, char* entry, std::size_t size);

// The caption of a dialog from its template's caption, the separator and the
// version, built in the shared text buffer; false when the version is missing.
bool caption_with_version(plat::Hwnd dialog, const char* separator);
// Tells, in a message box over the dialog, why a setting could not be saved.
void tell_unsaved(plat::Hwnd dialog);
// Overwrites a buffer that held a password.
void wipe(char* buffer, std::size_t size);
