// The program's own resources: the string table, the icon and the dialog
// templates with their control ids.
#pragma once

constexpr unsigned string_app_name = 1;  // the saver's display name
constexpr unsigned string_version = 2001;
constexpr const char* version_text = "1.0.6.2";  // string_version's text
constexpr const char* app_icon_name = "APP_ICON";

// Dialog templates.
constexpr const char* setup_template = "SETUP";
constexpr const char* options_template = "REG_OPTIONS";
constexpr const char* password_template = "PASSWORD";
constexpr const char* setup_password_template = "SETUP_PASSWORD";

// Control ids. IDOK (1) and IDCANCEL (2) are the platform's.
namespace ctl {
// SETUP
constexpr int options = 107;
constexpr int uninstall = 128;
// REG_OPTIONS
constexpr int hide_mouse = 201;
constexpr int ignore_mouse = 210;
constexpr int stay_on_top = 212;
constexpr int password = 126;
// PASSWORD
constexpr int entry = 104;
// SETUP_PASSWORD
constexpr int is_protected = 128;
constexpr int old_label = 129;
constexpr int old_field = 123;
constexpr int new_label = 130;
constexpr int new_field = 124;
constexpr int retype_label = 131;
constexpr int retype_field = 125;
}  // namespace ctl

// Hands the resources to the platform; done once, before anything loads one.
void install_resources();
