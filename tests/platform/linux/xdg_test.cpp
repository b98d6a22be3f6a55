// The one rule for the user's directories: a relative path counts as unset.
#include "platform/linux/xdg.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Checks how the user's directories are chosen from the environment and how private directories
// are made on disk. Both variables are set through guards that put the old values back when a row
// ends, so rows stay independent. The password database supplies the home expected when HOME is
// unusable.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied at once, since a later setenv() may invalidate the pointer; had_ tells an empty
    // variable from an unset one.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

std::string password_home() {
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir && *pw->pw_dir == '/' ? pw->pw_dir : "";
}

TEST(XdgTest, RelativePathsCountAsUnset) {
  // Expected home for the rows with a relative or empty HOME; without an absolute one in the
  // password entry, the rows expect an empty result.
  const std::string fallback = password_home();
  struct Case {
    const char* home;
    const char* config;
    std::string want;
  } cases[] = {
      {"/h", nullptr, "/h/.config"},
      {"/h", "/c", "/c"},
      {"/h", "rel/config", "/h/.config"},
      {"/h", "", "/h/.config"},
      {"relhome", "/c", "/c"},
      {"relhome", nullptr, fallback.empty() ? "" : fallback + "/.config"},
      {"", nullptr, fallback.empty() ? "" : fallback + "/.config"},
  };
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home);
    ScopedEnv config("XDG_CONFIG_HOME", c.config);
    EXPECT_EQ(plat::xdg_directory("XDG_CONFIG_HOME", ".config"), c.want)
        << "HOME=" << c.home << " XDG_CONFIG_HOME=" << (c.config ? c.config : "(unset)");
    EXPECT_EQ(plat::home_directory().rfind("relhome", 0), std::string::npos);
  }
}

TEST(XdgTest, MakesPrivateDirectoriesAndRefusesAFile) {
  // A writable array, because mkdtemp() replaces the X's in place.
  char base[] = "/tmp/orvale-xdg-XXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  const std::string dir = std::string(base) + "/a/b";
  EXPECT_TRUE(plat::make_private_directories(dir));
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string file = std::string(base) + "/f";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(plat::make_private_directories(file));
  // No directory can be made below a regular file.
  EXPECT_FALSE(plat::make_private_directories(file + "/below"));
  std::filesystem::remove_all(base);
}

}  // namespace
