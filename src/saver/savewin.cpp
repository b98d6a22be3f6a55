// The saver window's start-up and settings, and its input: which input wakes
// the saver, the hot keys, and the password prompt that guards the end.
#include "saver/savewin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/app.h"
#include "dialogs/dialogs.h"
#include "effects/saver2.h"
#include "gfx/palette.h"
#include "lib/report.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "res/resources.h"
#include "saver/trace.h"

SaveWin* swin = nullptr;
std::int16_t dev_mode = 0;
std::int16_t tracing = 0;
std::int16_t hide_mouse = 0;
std::int16_t modal_input = 0;
std::uint32_t run_count = 0;
std::int16_t t_done = 0;

namespace {

constexpr int setting_buffer_size = 1024;
constexpr int mouse_jump = 19;  // pixels a move may go between two messages

// The text typed into the password prompt: password_max characters, each of
// up to four bytes in UTF-8.
char password_entry[4 * password_max + 1];

// The speed factor as a float, rounded as the hardware rounds: a value beyond
// the float range becomes an infinity of its sign, as the old float store
// made it, instead of an undefined conversion.
float to_speed_factor(double value) {
  // Halfway between the largest float and the next power of two: from here
  // on the nearest float is the infinity.
  const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (!std::isnan(value) && std::fabs(value) >= overflow) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return value > 0 ? inf : -inf;
  }
  return float(value);
}

}  // namespace

std::string read_setting(const char* key, const char* def) {
  char buffer[setting_buffer_size] = {};
  plat::get_private_profile_string(settings_section, key, def, buffer, setting_buffer_size, settings_file);
  return buffer;
}

bool write_setting(const char* key, const char* value) {
  return plat::write_private_profile_string(settings_section, key, value, settings_file);
}

std::string settings_failure() {
  std::string path, reason;
  plat::profile_write_failure(&path, &reason);
  return "The settings file " + path + " cannot be written: " + reason;
}

bool settings_readable() {
  std::string path, reason;
  if (plat::profile_readable(settings_file, &path, &reason)) return true;
  const std::string line = "orvale: the settings file " + path + " cannot be read: " + reason +
                           "; not saving, since the password it may hold cannot be seen";
  plat::output_debug_string(line.c_str());
  return false;
}

bool setting_is_yes(const char* key) { return read_setting(key, value_no) == value_yes; }

String password_key() {
  const std::string key = read_setting(key_password_key, default_password_key);
  const bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7F; });
  return String(key.size() == password_key_length && printable ? key.c_str() : default_password_key);
}

bool typeable(const char* text) {
  int characters = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    // UTF-8, as the prompt's field gives it: no control character, no
    // stray byte.
    const unsigned char b = *p;
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || b < 0x20 || b == 0x7F) return false;
    for (int i = 1; i <= extra; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += 1 + extra;
    ++characters;
  }
  return characters <= password_max;
}

String stored_password() {
  String stored(read_setting(key_password, "").c_str());
  if (!stored.unscramble(password_key())) return String("");
  return stored;
}

std::uint64_t timed_length_us(std::uint64_t normal_us) {
  constexpr double shortest_us = 50'000, longest_us = 20'000'000;
  const double factor = swin != nullptr ? swin->wait_factor : 1.0;
  if (std::isnan(factor)) return normal_us;
  return std::uint64_t(std::clamp(double(normal_us) * factor, shortest_us, longest_us));
}

float calibration_factor(std::uint32_t count) {
  long double f = count / 5000.0L;
  if (f < 1.0L) f = 1.0L;
  const float s = float(f);
  return float(std::int32_t(s * 100.0) / 100.0);
}

SaveWin::SaveWin() : MenuWin(saver_class_name) {
  swin = this;

  dev_mode = plat::get_env(dev_mode_variable) != nullptr && has_option(opt::no_dev_mode) == nullptr;
  if (!dev_mode) install_fault_traps();

  if (const char* seed = has_option(opt::seed)) app.rand.set_seed(option_value(seed));

  tracing = setting_is_yes(key_trace) ? 1 : has_option(opt::log) ? 1 : 0;
  if (tracing) prepare_trace_file();

  speed_factor = 1.0f;
  if (const char* speed = has_option(opt::speed)) {
    speed_factor = to_speed_factor(option_real(speed));
    wait_factor = option_real(speed);
  } else {
    speed_factor = calibrate();
  }

  hide_mouse = 0;
  ignore_mouse = stay_on_top = pause_state = 0;

  text_buffer[0] = '\0';
  plat::load_string(app.instance, string_version, text_buffer, text_buffer_size);
  version = text_buffer;

  const std::string stored_version = read_setting(key_version, "");
  if (stored_version.empty() || stored_version != version.text()) write_setting(key_version, version.text());

  read_options();

  if (trace_on()) TraceStream(trace_savewin, 480) << " : app.rand.seed() = " << app.rand.seed();
  plat::write_private_profile_string(nullptr, nullptr, nullptr, settings_file);

  CreationDefaults& d = creation_defaults;
  d.cls.style |= plat::CS_SAVEBITS;
  d.cls.cursor = 0;
  d.cls.background = plat::get_stock_object(plat::BLACK_BRUSH);
  d.cls.menu_name = nullptr;
  d.style = plat::WS_POPUP;
  // Inclusive: the window is one pixel wider and taller than the screen.
  d.default_rect = false;
  d.left = 0;
  d.top = 0;
  d.right = std::int16_t(plat::get_system_metrics(plat::SM_CXSCREEN));
  d.bottom = std::int16_t(plat::get_system_metrics(plat::SM_CYSCREEN));
  if (!create(saver_title)) {
    // Without a window no close would ever come; the loop ends at once.
    plat::post_quit_message(0);
  }

  screen.create_palette();

  // The searches below end on input, which only comes to a window that is
  // on the screen.
  plat::show_screen();
  if (const char* burn = has_option(opt::burn)) draw_until(option_value(burn));

  next_saver();
}

SaveWin::~SaveWin() {
  if (tracing == 1 && keep_trace == 0 && dev_mode == 0) delete_trace_file();
  if (hide_mouse == 1) show_cursor(1);
  delete current_saver;
  current_saver = nullptr;
  swin = nullptr;
}

void SaveWin::read_options() {
  if (setting_is_yes(key_hide_mouse)) {
    if (hide_mouse == 0) {
      hide_mouse = 1;
      show_cursor(0);
    }
  } else if (hide_mouse == 1) {
    hide_mouse = 0;
    show_cursor(1);
  }
  ignore_mouse = setting_is_yes(key_ignore_mouse);
  stay_on_top = setting_is_yes(key_stay_on_top);
  password = stored_password();
  // The prompt lowers what is typed; a stored text with capitals (written by
  // hand) would otherwise never match and the saver could not be left.
  password.lower();
  // Nor can anything be left that the prompt cannot take: it counts as no
  // password, as a text that does not unscramble does.
  if (password.text()[0] != '\0' && !typeable(password.text())) {
    password = "";
    plat::output_debug_string(
        "orvale: the stored password cannot be typed at the prompt (more than 19 characters, or not text); "
        "saving without one");
  }
  // With a password nothing but the password may end the saver.
  plat::set_lock_mode(password.text()[0] != '\0');
}

void SaveWin::set_top(int flag) {
  plat::set_window_pos(hwnd, flag ? plat::HWND_TOPMOST : plat::HWND_NOTOPMOST, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE);
}

float SaveWin::calibrate() {
  // Counts clock reads until the clock has moved by more than 250 ms. The
  // bound ends the count on a clock that stands still while the program
  // computes, and keeps a fast machine from spinning the whole quarter second.
  std::uint32_t count = 0;
  const std::int32_t t0 = now_ms();
  for (;;) {
    ++count;
    const std::int16_t d = std::int16_t(now_ms() - t0);
    if (std::abs(d) > 250 || count >= calibration_max_reads) break;
  }
  return calibration_factor(count);
}

void SaveWin::draw_until(std::int32_t value) {
  // A value the generator never gives would make a search that only input
  // can end, one that keeps a core busy meanwhile: such a value draws nothing.
  if (value < 0 || value > Rand::largest) return;
  while (no_msg()) {
    if (app.rand.next() == value) break;
  }
}

int SaveWin::no_msg() {
  plat::Msg msg;
  return plat::peek_message(&msg, hwnd, 0, 0, plat::PM_NOREMOVE) ? 0 : 1;
}

void SaveWin::invalidate() { plat::invalidate_rect(hwnd, nullptr, false); }

void SaveWin::wake() {
  if (password.text()[0] == '\0') {
    plat::send_message(hwnd, plat::WM_CLOSE, 0, 0);
    return;
  }
  prompt_password();
}

int SaveWin::cursor_moved() {
  plat::Point now;
  plat::get_cursor_pos(&now);
  const int dx = std::abs(std::int16_t(now.x - mouse_ref.x));
  const int dy = std::abs(std::int16_t(now.y - mouse_ref.y));
  return dx > mouse_jump || dy > mouse_jump ? 1 : 0;
}

void SaveWin::prompt_password() {
  if (in_dialog) return;  // the prompt or a dialog is already up
  in_dialog = 1;
  animating = 0;
  if (swin && hide_mouse == 1) show_cursor(1);
  modal_input = 1;

  // A prompt that cannot be shown counts as Cancel: back to saving.
  const int result = password_dialog(hwnd, password_entry, sizeof password_entry);
  if (result == 1) {
    String typed(password_entry);
    wipe(password_entry, sizeof password_entry);
    typed.lower();
    const bool right = std::strcmp(typed.text(), password.text()) == 0;
    typed.wipe();
    if (right) {
      plat::send_message(hwnd, plat::WM_CLOSE, 0, 0);
    } else {
      invalidate();  // a wrong password: back to saving, nothing shown
    }
  } else {
    wipe(password_entry, sizeof password_entry);
    invalidate();
  }

  if (swin && hide_mouse == 1) show_cursor(0);
  modal_input = 0;
  plat::get_cursor_pos(&mouse_ref);
  animating = 1;
  in_dialog = 0;
}

int SaveWin::on_key(WinMsg& msg) {
  using namespace plat;
  switch (msg.message) {
    case WM_KEYDOWN:
      if (msg.wparam == VK_CONTROL) {
        wake();
      } else if (msg.wparam == VK_F5) {
        if (current_saver) current_saver->done = 1;
        pause_state = 0;
        invalidate();
      }
      // Any other key makes its character, if any, as WM_CHAR.
      break;
    case WM_SYSKEYDOWN:
    case WM_DEADCHAR:
      wake();
      break;
    case WM_CHAR:
      // The whole character: cut to a byte, many a letter would pass for a
      // hot key.
      hot_key(msg.wparam);
      break;
    default:  // WM_KEYUP
      break;
  }
  return 1;
}

void SaveWin::hot_key(std::uint16_t ch) {
  const Palette* palette = screen.palette;
  const bool cycling_palette = palette && palette->use_palette && palette->palette_device;
  switch (ch) {
    case '+':
      if (current_saver) {
        Saver& s = *current_saver;
        if (cycling_palette) {
          if (s.cycle_dir == 0) {
            s.cycle_dir = 1;
            s.cycle_period = 10;
          } else {
            s.cycle_period = std::int16_t(s.cycle_period / 2);
          }
          s.cycle_countdown = s.cycle_period;
        }
        if (trace_on()) TraceStream(trace_savewin, 602) << " : *current_saver = " << s;
      }
      break;
    case '-':
      if (current_saver) {
        Saver& s = *current_saver;
        if (cycling_palette && s.cycle_dir != 0) {
          s.cycle_period = std::int16_t(s.cycle_period * 2);
          s.cycle_countdown = s.cycle_period;
        }
        if (trace_on()) TraceStream(trace_savewin, 624) << " : *current_saver = " << s;
      }
      break;
    case 'D':
      plat::message_beep(0);
      keep_trace = 1;
      break;
    case 'P':
      pause_state = 0;
      invalidate();
      break;
    case 'T':
      plat::message_beep(0);
      tracing = 1;
      write_setting(key_trace, value_yes);
      if (current_saver && trace_on()) {
        TraceStream(trace_savewin, 814) << " : *current_saver = " << *current_saver;
      }
      break;
    case 'f':
      if (current_saver) current_saver->done = 1;
      break;
    case 'n':
      if (current_saver) current_saver->cycle_dir = 0;
      colour_cycling = !colour_cycling;
      break;
    case 'p':
      if (pause_state == 0) {
        pause_state = 1;
      } else {
        pause_state = 0;
        if (current_saver) current_saver->done = 1;
      }
      invalidate();
      break;
    case 's':
      run_options();
      break;
    case 't':
      tracing = 0;
      write_setting(key_trace, nullptr);
      delete_trace_file();
      break;
    default:
      wake();
      break;
  }
}

void SaveWin::run_options() {
  animating = 0;
  set_top(0);  // so that the dialog can come to the front
  if (hide_mouse == 1) show_cursor(1);
  modal_input = 1;

  in_dialog = 1;
  const int result = options_dialog(hwnd);
  in_dialog = 0;
  // A dialog that could not be shown (-1) saved nothing.
  if (result > 0) {
    read_options();
    if (current_saver) current_saver->done = 1;  // the next effect starts under the new settings
  }

  plat::get_cursor_pos(&mouse_ref);
  if (hide_mouse == 1) show_cursor(0);
  modal_input = 0;
  set_top(stay_on_top);
  animating = 1;
  invalidate();
}

int SaveWin::on_mouse(int message, plat::Point, int) {
  if (message == plat::WM_MOUSEMOVE && !cursor_moved()) {
    plat::get_cursor_pos(&mouse_ref);
    return 1;
  }
  if (modal_input == 1) {
    plat::get_cursor_pos(&mouse_ref);
    return 1;
  }
  if (ignore_mouse == 1) return 1;
  wake();
  return 1;
}

int SaveWin::on_activate(int active, int) {
  if (hide_mouse == 1) show_cursor(active ? 0 : 1);
  return 0;
}

int SaveWin::on_command(int, int) {
  // With a password, no command (the task list, say) gets past the saver.
  return password.text()[0] != '\0' ? 1 : 0;
}
