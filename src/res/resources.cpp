// The string table, the icon and the dialog templates, as the platform loads
// them by number and name.
#include "res/resources.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "platform/user.h"
#include "res/templates.h"

namespace {

constexpr plat::StringResource string_table[] = {
    {string_app_name, "Orvale"},
    {string_version, version_text},
};

// Reserved colours by system palette index.
constexpr std::uint8_t black = 0, white = 255, red = 249, yellow = 251, blue = 252, magenta = 253, cyan = 254,
                       green = 250;

// The icon: a round black window with a little kaleidoscope in it, eight
// spokes in the bright reserved colours, mirrored as the saver mirrors.
std::array<std::uint8_t, plat::icon_size * plat::icon_size> make_icon() {
  constexpr int n = plat::icon_size;
  std::array<std::uint8_t, n * n> px{};
  px.fill(plat::icon_clear);
  const double c = (n - 1) / 2.0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (std::hypot(x - c, y - c) <= c + 0.3) px[std::size_t(y * n + x)] = black;
  constexpr std::uint8_t colours[] = {red, yellow, green, cyan, blue, magenta, white, yellow};
  for (int k = 0; k < 8; ++k) {
    const double a = k * M_PI / 4 + M_PI / 8;
    for (double t = 2; t <= c - 1.5; t += 0.25) {
      // A spoke that bends, so that its mirror image differs from it.
      const double b = a + 0.35 * std::sin(t / 3);
      const int x = int(std::lround(c + t * std::cos(b))), y = int(std::lround(c + t * std::sin(b)));
      px[std::size_t(y * n + x)] = colours[k];
    }
  }
  return px;
}

const std::array<std::uint8_t, plat::icon_size * plat::icon_size> icon = make_icon();

const plat::IconResource icon_table[] = {{app_icon_name, icon.data()}};

}  // namespace

void install_resources() {
  plat::install_string_resources(string_table, std::size(string_table));
  plat::install_icon_resources(icon_table, std::size(icon_table));
  install_dialog_templates();
}
