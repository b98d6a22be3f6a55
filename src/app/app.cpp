// The program's entry, its run modes and the few values that exist before any
// window: the application object, the start time and the cursor reference.
#include "app/app.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/mainwin.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "res/resources.h"

App app;
std::int32_t run_start_ms = 0;
plat::Point mouse_ref;

plat::Hicon Module::load_icon(const char* name) { return plat::load_icon(instance, name); }
plat::Hicon Module::load_icon(int id) { return plat::load_icon(instance, id); }

App::~App() = default;

plat::Hicon App::load_icon(const char* name) {
  return plat::load_icon(instance, name ? name : app_icon_name);
}
plat::Hicon App::load_icon(int id) { return plat::load_icon(instance, id); }

void App::init(plat::Hinstance inst, plat::Hinstance prev, const char* cmd, int show) {
  instance = inst;
  prev_instance = prev;
  cmd_line = cmd ? cmd : "";
  cmd_show = show;
}

void take_start_values() {
  run_start_ms = now_ms();
  mouse_ref = plat::Point{};
  plat::get_cursor_pos(&mouse_ref);
}

const char* has_option(const char* option) { return std::strstr(app.cmd_line, option); }

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int32_t parse_int(const char* text) {
  const char* p = text;
  while (is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic: an overlong number wraps instead of overflowing.
  std::uint32_t value = 0;
  while (is_digit(*p)) value = value * 10u + std::uint32_t(*p++ - '0');
  if (negative) value = 0u - value;
  return std::int32_t(value);
}

double parse_real(const char* text) {
  const char* p = text;
  while (is_blank(*p)) ++p;
  // Only the plain decimal form is taken: no "inf", "nan" or hexadecimal.
  std::string number;
  if (*p == '+' || *p == '-') number += *p++;
  std::size_t digits = 0;
  for (; is_digit(*p); ++p, ++digits) number += *p;
  if (*p == '.') {
    number += *p++;
    for (; is_digit(*p); ++p, ++digits) number += *p;
  }
  if (digits == 0) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (is_digit(*q)) {
      while (*p && (p < q || is_digit(*p))) number += *p++;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

std::int32_t option_value(const char* match) {
  // An option at the very end of the text has nothing after it.
  if (!match || !match[0] || !match[1]) return 0;
  return parse_int(match + 2);
}

double option_real(const char* match) {
  if (!match || !match[0] || !match[1]) return 0.0;
  return parse_real(match + 2);
}

std::int32_t ticks_to_ms(std::uint32_t ticks) {
  // Truncated toward zero, then cut to 32 bits as the old long arithmetic did
  // once the product no longer fits.
  const double ms = double(ticks) * 54.945054945;
  return std::int32_t(std::uint32_t(std::int64_t(ms)));
}

std::int32_t now_ms() { return ticks_to_ms(plat::clock_ticks()); }
