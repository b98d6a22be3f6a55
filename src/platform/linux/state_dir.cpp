// The user's private state directory, where the trace lives when neither
// TEMP nor TMPDIR names a place for it.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/kernel.h"

namespace plat {

namespace {

constexpr const char* program_dir = "/orvale";
constexpr mode_t private_mode = 0700;

std::string home_directory() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir && *pw->pw_dir == '/' ? pw->pw_dir : "";
}

// The state base as the XDG rules have it: only an absolute path counts.
std::string state_home() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return state;
  std::string home = home_directory();
  return home.empty() ? "" : home + "/.local/state";
}

// mkdir -p, every directory it makes private.
bool make_directories(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !make_directories(dir.substr(0, slash))) return false;
  return ::mkdir(dir.c_str(), private_mode) == 0 || errno == EEXIST;
}

}  // namespace

std::string state_directory() {
  std::string base = state_home();
  if (base.empty()) return "";
  std::string dir = base + program_dir;
  if (!make_directories(dir)) return "";
  // The last step is ours alone: a link or a stranger's directory there is
  // refused rather than followed.
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return "";
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), private_mode) != 0) return "";
  return dir;
}

}  // namespace plat
