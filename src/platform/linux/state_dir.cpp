// The user's private state directory, where the trace lives when neither
// TEMP nor TMPDIR names a place for it.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/kernel.h"
#include "platform/linux/xdg.h"

namespace plat {

namespace {

constexpr const char* program_dir = "/orvale";
constexpr mode_t private_mode = 0700;

}  // namespace

std::string state_directory() {
  std::string base = xdg_directory("XDG_STATE_HOME", ".local/state");
  if (base.empty()) return "";
  std::string dir = base + program_dir;
  if (!make_private_directories(dir)) return "";
  // The last step is ours alone: a link or a stranger's directory there is
  // refused rather than followed.
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return "";
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), private_mode) != 0) return "";
  return dir;
}

}  // namespace plat
