// What a backend gives the platform: time, waiting, input and presenting.
// The headless backend replays a script on a virtual clock; the sdl backend
// has a real window, real input and the real clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dialog_manager/font.h"
#include "platform/types.h"

namespace plat {

// A dialog of the configuration modes in a desktop window of its own.
struct DialogWindow {
  Hwnd dialog = 0;
  Hwnd owner = 0;  // the dialog whose window it is transient for; 0: none
  Rect area;       // its part of the display, without the frame drawn there
  const char* title = "";
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Microseconds since program start on a monotonic clock.
  virtual std::uint64_t now_us() = 0;
  // Moves input that has arrived into the platform's queue (input.h).
  virtual void pump() = 0;
  // Blocks until `until_us` or until input arrives. Called only while no
  // message waits.
  virtual void wait(std::uint64_t until_us) = 0;
  // The display changed; show it when the next refresh is due.
  virtual void present() = 0;
  virtual void beep() {}
  virtual void set_cursor_visible(bool) {}
  virtual void set_topmost(bool) {}
  // While on, the window holds the screen: nothing but our own input
  // reaches the desktop, and whatever takes the window away is undone.
  virtual void set_lock_mode(bool) {}
  // A message box the user closes with OK; headless: "caption: text" on
  // standard error.
  virtual int message_box(const char* caption, const char* text, unsigned flags) = 0;
  // What part of the display the desktop shows: the whole screen (null), or
  // only `area` in a window of its own of that size with the title, as the
  // dialogs of the configuration modes are shown. Closing that window is a
  // close request. Headless there is no desktop, and nothing changes.
  virtual void set_view(const Rect* area, const char* title) {
    (void)area;
    (void)title;
  }
  // True when the backend gives every dialog of the configuration modes a
  // desktop window of its own (set_dialog_windows), so that the dialog
  // manager lays them out apart on the display, none covering another.
  virtual bool window_per_dialog() const { return false; }
  // The dialogs' windows, owners before the dialogs they own; those no
  // longer listed go. Closing one is a close request for its dialog.
  virtual void set_dialog_windows(const DialogWindow* windows, std::size_t count) {
    (void)windows;
    (void)count;
  }
  // Tells the platform where the pointer already is, so that the window
  // coming up under it is no jump of the mouse. The host calls it once the
  // display has its size; a backend without a pointer of its own ignores it.
  virtual void report_pointer() {}
  // The glyphs of the dialogs' text.
  virtual FontSource& font() { return default_font(); }
  // Called at exit and after a fault: give back what the backend took.
  virtual void shutdown() {}
  virtual bool headless() const = 0;
};

// The backend in use. When none has been installed (unit tests), a headless
// backend without a script is made on first use.
Backend& backend();
bool has_backend();
void set_backend(std::unique_ptr<Backend> backend);
// What backend() makes when none has been installed: the headless backend
// without a script, or in the web build the page's own.
std::unique_ptr<Backend> make_fallback_backend();

}  // namespace plat
