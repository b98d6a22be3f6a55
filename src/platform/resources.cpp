// The program's string and icon resources, from the tables it installs at
// start, and the platform's standard icon.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/user.h"

namespace plat {

namespace {

constexpr Hicon standard_application_icon = 0x5000;
constexpr Hicon first_program_icon = 0x5001;

struct Resources {
  std::vector<std::pair<unsigned, std::string>> strings;
  std::vector<std::string> icons;
};

Resources& resources() {
  static Resources instance;
  return instance;
}

// Resource names match without regard to case: a template may name
// "App_Icon" for the icon "APP_ICON".
bool same_name(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

void install_string_resources(const StringResource* table, std::size_t count) {
  auto& strings = resources().strings;
  strings.clear();
  for (std::size_t i = 0; table && i < count; ++i)
    strings.emplace_back(table[i].id, table[i].text ? table[i].text : "");
}

void install_icon_resources(const char* const* names, std::size_t count) {
  auto& icons = resources().icons;
  icons.clear();
  for (std::size_t i = 0; names && i < count; ++i) icons.emplace_back(names[i] ? names[i] : "");
}

int load_string(Hinstance, unsigned id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const auto& strings = resources().strings;
  auto it = std::find_if(strings.begin(), strings.end(), [id](const auto& s) { return s.first == id; });
  if (it == strings.end()) return 0;
  // Cut to the buffer, which always ends with a NUL.
  const std::size_t n = std::min(it->second.size(), std::size_t(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = '\0';
  return int(n);
}

// There is one program, so its resources answer whatever instance asks.
Hicon load_icon(Hinstance, const char* name) {
  if (!name) return 0;
  const auto& icons = resources().icons;
  for (std::size_t i = 0; i < icons.size(); ++i)
    if (same_name(icons[i], name)) return first_program_icon + Hicon(i);
  return 0;
}

// Numbered icons: the standard ones for instance 0, the program's own as
// "#number" in its table.
Hicon load_icon(Hinstance instance, int id) {
  if (instance == 0) return id == IDI_APPLICATION ? standard_application_icon : 0;
  return load_icon(instance, ("#" + std::to_string(id)).c_str());
}

}  // namespace plat
