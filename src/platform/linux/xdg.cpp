// The user's home and XDG base directories, and making them.
#include "platform/linux/xdg.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace plat {

// Finds a base directory from an environment variable or the home directory, touching no disk
// directories; creating the path built on it is a separate call.
std::string home_directory() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir && *pw->pw_dir == '/' ? pw->pw_dir : "";
}

std::string xdg_directory(const char* variable, const char* under_home) {
  const char* value = std::getenv(variable);
  // An empty value fails this test too, so it falls back just as an unset one does.
  if (value && *value == '/') return value;
  const std::string home = home_directory();
  return home.empty() ? "" : home + "/" + under_home;
}

bool make_private_directories(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st;
  // An existing directory, even one reached through a link, ends the recursion and keeps its mode.
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = dir.rfind('/');
  // Parents come first: for "/a/b" this makes "/a", whose slash at 0 stops the recursion before an
  // empty path would fail it.
  if (slash != std::string::npos && slash > 0 && !make_private_directories(dir.substr(0, slash))) return false;
  // Another process may make the directory after the stat above, so EEXIST counts as success.
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace plat
