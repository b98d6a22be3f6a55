// Linked into every unit-test program: each run gets a fresh directory for
// everything the program may write (settings, traces, lock files), so that a
// test never touches the desktop's files or another test's, and tests run
// side by side never see each other's locks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Set in the tests' environment, so that a death test's child, which may
// start the program afresh, stays in its parent's directory.
constexpr const char* home_variable = "ORVALE_TEST_HOME";

class PrivateHome : public testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv(home_variable)) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "orvale-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a directory for the test's files";
    dir_ = pattern;
    for (const char* sub : {"run", "tmp", "config", "state"}) std::filesystem::create_directory(dir_ / sub);
    ::setenv(home_variable, dir_.c_str(), 1);
    ::setenv("HOME", dir_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ::setenv("TEMP", (dir_ / "tmp").c_str(), 1);
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    ::setenv("ORVALE_INI", (dir_ / "config" / "control.ini").c_str(), 1);
  }

  void TearDown() override {
    if (dir_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::filesystem::path dir_;
};

testing::Environment* const private_home = testing::AddGlobalTestEnvironment(new PrivateHome);

}  // namespace
