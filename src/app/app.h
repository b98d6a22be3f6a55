// The application object, the command-line options and the clock.
#pragma once

#include <cstdint>
#include <optional>

#include "gfx/rand.h"
#include "platform/types.h"

class MainWin;

class Module {
 public:
  virtual ~Module() = default;
  virtual plat::Hicon load_icon(const char* name);
  virtual plat::Hicon load_icon(int id);

  plat::Hinstance instance = 0;
};

class App : public Module {
 public:
  plat::Hicon load_icon(const char* name) override;  // null: "APP_ICON"
  plat::Hicon load_icon(int id) override;

  void init(plat::Hinstance inst, plat::Hinstance prev, const char* cmd, int show);
  void run();
  void message_loop();

  const char* cmd_line = "";
  Rand rand;
  MainWin* main_window = nullptr;
  plat::Hinstance prev_instance = 0;
  int cmd_show = 0;
  plat::Haccel accel = 0;
  std::uint16_t exit_code = 0;
};

extern App app;
extern std::int32_t run_start_ms;
extern plat::Point mouse_ref;

// The position of the first match of a two-character option in the command
// line, case-sensitive and anywhere in it.
const char* has_option(const char* option);
// The number written directly after the two option characters.
std::int32_t option_value(const char* match);
double option_real(const char* match);

// The 18.2 Hz run-time clock in milliseconds; moves in steps of about 55.
std::int32_t now_ms();
