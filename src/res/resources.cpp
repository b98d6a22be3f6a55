// The string table and the icon, as the platform loads them by number and name.
#include "res/resources.h"

#include <iterator>

#include "platform/user.h"

namespace {

constexpr plat::StringResource string_table[] = {
    {string_app_name, "Orvale"},
    {string_version, version_text},
};

constexpr const char* icon_names[] = {app_icon_name};

}  // namespace

void install_resources() {
  plat::install_string_resources(string_table, std::size(string_table));
  plat::install_icon_resources(icon_names, std::size(icon_names));
}
