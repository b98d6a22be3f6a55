// The full-screen saver window: start-up, settings, input and the paint cycle.
#pragma once

#include <cstdint>
#include <string>

#include "app/mainwin.h"
#include "lib/string.h"

class Saver;

// Settings keys and values, as the settings file holds them.
constexpr const char* settings_file = "control.ini";
constexpr const char* settings_section = "Screen Saver.Orvale";
constexpr const char* key_trace = "trace";
constexpr const char* key_version = "version";
constexpr const char* key_hide_mouse = "hide mouse";
constexpr const char* key_ignore_mouse = "ignore mouse";
constexpr const char* key_stay_on_top = "stay on top";
constexpr const char* key_password = "password";
constexpr const char* value_yes = "yes";
constexpr const char* value_no = "no";
constexpr const char* saver_class_name = "WindowsScreenSaverClass";
constexpr const char* saver_title = "Orvale ScreenSaver";
// Developer mode is on while this variable exists, whatever its value.
constexpr const char* dev_mode_variable = "KR";

// The key of the stored password's scrambled form. It is part of the stored
// format: a password written under one key does not read back under another.
// An installation may hold its own under "password key"; anything but 11
// printable characters there counts as not set.
constexpr const char* key_password_key = "password key";
constexpr const char* default_password_key = "Orv@le#1062";
constexpr int password_key_length = 11;
String password_key();

// The longest password the prompt takes.
constexpr int password_max = 19;

class SaveWin : public MenuWin {
 public:
  SaveWin();
  ~SaveWin() override;

  int on_activate(int active, int minimised) override;
  int on_key(WinMsg& msg) override;
  int on_mouse(int message, plat::Point pt, int keys) override;
  int on_command(int id, int code) override;
  int on_display_change(int bits, int width, int height) override;
  void paint(PaintDC& dc) override;  // the animation driver

  void read_options();
  void set_top(int flag);
  float calibrate();
  int no_msg();
  // Draws from app.rand until the value comes out or a message waits.
  void draw_until(std::int32_t value);
  void next_saver();  // the animation driver
  void wake();
  void prompt_password();
  int cursor_moved();
  // Marks the whole window for painting, which restarts a stopped cycle.
  void invalidate();

  String password;
  String version;
  std::int16_t pause_state = 0;
  Saver* current_saver = nullptr;
  std::int16_t ignore_mouse = 0;
  std::int16_t stay_on_top = 0;
  std::int16_t keep_trace = 0;
  float speed_factor = 1.0f;
  // The palette sweep and the wipe last this many times their normal length:
  // the factor of "-m", else 1 (a measured factor stands for the normal).
  double wait_factor = 1.0;
  std::int16_t animating = 1;
  std::int16_t in_dialog = 0;
  std::int16_t colour_cycling = 1;

 private:
  void hot_key(std::uint16_t ch);
  void run_options();
};

extern SaveWin* swin;
extern std::int16_t dev_mode;
extern std::int16_t tracing;
extern std::int16_t hide_mouse;
extern std::int16_t modal_input;
extern std::uint32_t run_count;
extern std::int16_t t_done;

// The value of a key of the saver's section, read as the old profile call
// did into a buffer of 1024 bytes; `def` when the key is absent.
std::string read_setting(const char* key, const char* def = "");
// Writes a key of the saver's section; a null value deletes the key. False
// when the settings file was left as it was (settings_failure tells why).
bool write_setting(const char* key, const char* value);
// The sentence that tells why the last write_setting failed, naming the file.
std::string settings_failure();
// False when the settings cannot be read at all, after saying why on
// standard error: a password may be stored there, and a saver that cannot
// see it must not run as if there were none.
bool settings_readable();
// True only for exactly "yes": "Yes" and "YES" count as no.
bool setting_is_yes(const char* key);
// The stored password in plain text, or "" when none is stored or the stored
// text is not a valid scrambled form.
String stored_password();
// The prompt can give this text: UTF-8 without control characters, at most
// password_max characters.
bool typeable(const char* text);

// How long a timed wait of the effects lasts, for its normal length: scaled
// by the saver's wait factor, kept between 0.05 s and 20 s so that no factor
// can freeze the saver or make the wait vanish.
std::uint64_t timed_length_us(std::uint64_t normal_us);

// The factor calibrate gives for a count of clock reads.
float calibration_factor(std::uint32_t count);
// Calibration stops counting here, so that it ends on a clock that stands
// still and never spins for long on a fast machine.
constexpr std::uint32_t calibration_max_reads = 500000;
