// The user's directories as the XDG base directory rules have them: a
// relative path in a variable counts as unset.
#pragma once

#include <string>

namespace plat {

// $HOME when it is an absolute path, else the password database's home
// directory when that is; "" for none.
std::string home_directory();
// The absolute path in `variable`, else `under_home` below the home
// directory (".config", ".local/state"); "" when there is neither.
std::string xdg_directory(const char* variable, const char* under_home);
// mkdir -p; every directory it makes is its owner's alone. False when the
// path is not a directory in the end.
bool make_private_directories(const std::string& dir);

}  // namespace plat
