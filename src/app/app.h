// The application object, the command-line options and the clock.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/rand.h"
#include "platform/types.h"

class MenuWin;

class Module {
 public:
  virtual ~Module() = default;
  virtual plat::Hicon load_icon(const char* name);
  virtual plat::Hicon load_icon(int id);

  plat::Hinstance instance = 0;
};

class App : public Module {
 public:
  App() = default;
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  plat::Hicon load_icon(const char* name) override;  // null: "APP_ICON"
  plat::Hicon load_icon(int id) override;

  void init(plat::Hinstance inst, plat::Hinstance prev, const char* cmd, int show);
  void run();
  void message_loop();

  const char* cmd_line = "";  // as handed to WinMain, never copied or changed
  Rand rand;
  std::unique_ptr<MenuWin> main_window;  // the saver window while saving
  plat::Hinstance prev_instance = 0;
  int cmd_show = 0;
  plat::Haccel accel = 0;  // nothing loads one
  std::uint16_t exit_code = 0;
};

extern App app;
extern std::int32_t run_start_ms;
extern plat::Point mouse_ref;

// Takes the values that exist before the entry point runs: the start time and
// the cursor reference point. The platform must be up.
void take_start_values();

// Options: every option is two characters, found anywhere in the command line,
// case-sensitive. Values follow the two characters directly, as in "-r12345".
namespace opt {
constexpr const char* preview = "/p";
constexpr const char* password = "/a";
constexpr const char* save[] = {"/s", "-s", "/S", "-S"};
constexpr const char* no_dev_mode = "-x";
constexpr const char* seed = "-r";
constexpr const char* log = "-l";
constexpr const char* speed = "-m";
constexpr const char* burn = "-b";
constexpr const char* keep_trace = "-d";
constexpr const char* prior = "-t";
constexpr const char* no_palette = "-p";
}  // namespace opt

// The position of the first match of the option in the command line, or null.
const char* has_option(const char* option);
// The integer after the two option characters: blanks, a sign, digits; no
// digits give 0. Longer numbers wrap around 32 bits, as the old run-time did.
std::int32_t option_value(const char* match);
// The same as a real number, with decimal point and exponent; a value beyond
// the double range gives an infinity of its sign.
double option_real(const char* match);
// Both on a text of their own, for callers that hold no command line.
std::int32_t parse_int(const char* text);
double parse_real(const char* text);

// The 18.2 Hz run-time clock in milliseconds; moves in steps of about 55.
std::int32_t now_ms();
// The conversion of clock ticks to milliseconds behind now_ms.
std::int32_t ticks_to_ms(std::uint32_t ticks);
