// The program's string and icon resources, from the tables it installs at
// start, and the platform's standard icon.
#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/text.h"
#include "platform/user.h"

namespace plat {

namespace {

constexpr Hicon standard_application_icon = 0x5000;
constexpr Hicon standard_hand_icon = 0x4F01;         // the stop sign of message boxes
constexpr Hicon standard_information_icon = 0x4F02;  // their "i"
constexpr int IDI_HAND = 32513;
constexpr int IDI_ASTERISK = 32516;
constexpr Hicon first_program_icon = 0x5001;

struct Resources {
  std::vector<std::pair<unsigned, std::string>> strings;
  std::vector<std::string> icons;
  std::vector<const std::uint8_t*> pixels;
};

// The standard icons, drawn here in reserved colours: a red disc with a
// white cross, and a white disc with a blue "i".
struct StandardIcons {
  std::uint8_t hand[icon_size * icon_size];
  std::uint8_t information[icon_size * icon_size];
  StandardIcons() {
    constexpr std::uint8_t black = 0, white = 255, red = 249, blue = 252;
    const double c = (icon_size - 1) / 2.0;
    for (int y = 0; y < icon_size; ++y) {
      for (int x = 0; x < icon_size; ++x) {
        const double dx = x - c, dy = y - c, r = std::sqrt(dx * dx + dy * dy);
        const std::size_t at = std::size_t(y * icon_size + x);
        const bool inside = r <= c - 1, rim = !inside && r <= c + 0.3;
        const bool cross = inside && r < c - 6 && (std::fabs(dx - dy) < 2.2 || std::fabs(dx + dy) < 2.2);
        hand[at] = cross ? white : inside ? red : rim ? black : icon_clear;
        const bool dot = std::sqrt(dx * dx + (y - 9.5) * (y - 9.5)) < 2.3;
        const bool stem = std::fabs(dx) < 2.0 && y >= 14 && y <= 24;
        information[at] = inside && (dot || stem) ? blue : inside ? white : rim ? black : icon_clear;
      }
    }
  }
};

const StandardIcons& standard_icons() {
  static const StandardIcons instance;
  return instance;
}

Resources& resources() {
  static Resources instance;
  return instance;
}

// Resource names match without regard to case: a template may name
// "App_Icon" for the icon "APP_ICON" (same_name).

}  // namespace

void install_string_resources(const StringResource* table, std::size_t count) {
  auto& strings = resources().strings;
  strings.clear();
  for (std::size_t i = 0; table && i < count; ++i)
    strings.emplace_back(table[i].id, table[i].text ? table[i].text : "");
}

void install_icon_resources(const IconResource* table, std::size_t count) {
  auto& r = resources();
  r.icons.clear();
  r.pixels.clear();
  for (std::size_t i = 0; table && i < count; ++i) {
    r.icons.emplace_back(table[i].name ? table[i].name : "");
    r.pixels.push_back(table[i].pixels);
  }
}

const std::uint8_t* icon_pixels(Hicon icon) {
  if (icon == standard_hand_icon) return standard_icons().hand;
  if (icon == standard_information_icon) return standard_icons().information;
  const auto& r = resources();
  if (icon < first_program_icon || icon - first_program_icon >= r.pixels.size()) return nullptr;
  return r.pixels[icon - first_program_icon];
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
  if (instance == 0) {
    switch (id) {
      case IDI_APPLICATION:
        return standard_application_icon;
      case IDI_HAND:
        return standard_hand_icon;
      case IDI_ASTERISK:
        return standard_information_icon;
      default:
        return 0;
    }
  }
  return load_icon(instance, ("#" + std::to_string(id)).c_str());
}

}  // namespace plat
