// What the dialogs share: the caption with the version, the word on a
// setting that could not be saved, and wiping the buffers that held a password.
#include <cstdio>
#include <string>

#include "dialogs/dialogs.h"
#include "lib/report.h"
#include "platform/user.h"
#include "res/resources.h"
#include "saver/savewin.h"

bool caption_with_version(plat::Hwnd dialog, const char* separator) {
  char version[32];
  if (plat::load_string(0, string_version, version, sizeof version) == 0) return false;
  char caption[256];
  plat::get_window_text(dialog, caption, sizeof caption);
  std::snprintf(text_buffer, text_buffer_size, "%s%s%s", caption, separator, version);
  plat::set_window_text(dialog, text_buffer);
  return true;
}

void tell_unsaved(plat::Hwnd dialog) {
  const std::string text = settings_failure();
  plat::message_box(dialog, text.c_str(), saver_title, plat::MB_OK | plat::MB_ICONHAND);
}

void wipe(char* buffer, std::size_t size) {
  volatile char* p = buffer;
  for (std::size_t i = 0; i < size; ++i) p[i] = '\0';
}
