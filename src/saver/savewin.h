// The full-screen saver window: start-up, settings, input and the paint cycle.
#pragma once

#include <cstdint>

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

class SaveWin : public MenuWin {
 public:
  SaveWin();
  ~SaveWin() override;

  int on_activate(int active, int minimised) override;
  int on_key(WinMsg& msg) override;
  int on_mouse(int message, plat::Point pt, int keys) override;
  int on_command(int id, int code) override;
  void paint(PaintDC& dc) override;

  void read_options();
  void set_top(int flag);
  float calibrate();
  int no_msg();
  void next_saver();
  void wake();

  String password;
  String version;
  std::int16_t pause_state = 0;
  Saver* current_saver = nullptr;
  std::int16_t ignore_mouse = 0;
  std::int16_t stay_on_top = 0;
  std::int16_t keep_trace = 0;
  float speed_factor = 1.0f;
  std::int16_t animating = 1;
  std::int16_t in_dialog = 0;
  std::int16_t colour_cycling = 1;
};

extern SaveWin* swin;
extern std::int16_t dev_mode;
extern std::int16_t tracing;
extern std::int16_t hide_mouse;
extern std::int16_t modal_input;
extern std::uint32_t run_count;
extern std::int16_t t_done;

// Reads a key of the saver's section; `value_yes` tests compare exactly.
bool setting_is_yes(const char* key);
