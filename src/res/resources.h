// The program's own resources: the string table and the icon.
#pragma once

constexpr unsigned string_app_name = 1;  // the saver's display name
constexpr unsigned string_version = 2001;
constexpr const char* version_text = "1.0.6.2";  // string_version's text
constexpr const char* app_icon_name = "APP_ICON";

// Hands the resources to the platform; done once, before anything loads one.
void install_resources();
