/*
 * Exercises the reporting functions: the "trace" channel appends lines to a file, and the other
 * channels used here write their message to stderr. The fixture points TEMP at a fresh directory,
 * so a test starts without a trace file, and tests of the fallback locations unset variables one
 * after another. The environment belongs to the whole process, so the fixture and EnvGuard put
 * back what they change.
 */
#include "lib/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  // Binary mode keeps the \r\n endings as written. A file that cannot be opened gives an empty
  // string.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// Each test gets a TEMP of its own.
class ReportTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/orvale-report-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Copied before setenv, which may invalidate the pointer from getenv. had_temp_ tells an unset
    // variable from an empty one, so that TearDown can restore either.
    saved_temp_ = std::getenv("TEMP") != nullptr ? std::getenv("TEMP") : "";
    had_temp_ = std::getenv("TEMP") != nullptr;
    setenv("TEMP", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_temp_) {
      setenv("TEMP", saved_temp_.c_str(), 1);
    } else {
      unsetenv("TEMP");
    }
    fs::remove_all(dir_);
  }
  fs::path trace() const { return dir_ / "trace.txt"; }

  fs::path dir_;
  std::string saved_temp_;
  bool had_temp_ = false;
};

}  // namespace

// Sets a variable for the life of the guard, or unsets it for a null value.
class EnvGuard {
 public:
  // The old value is copied but the name is not, so the name must outlive the guard; the tests
  // pass literals.
  EnvGuard(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly over a later change.
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

int mode_of(const fs::path& p) { return int(fs::status(p).permissions() & fs::perms::all); }

TEST_F(ReportTest, TraceFileIsInTempThenTmpdirThenTheUsersStateDirectory) {
  const fs::path tmpdir = dir_ / "tmpdir";
  const fs::path state = dir_ / "state";
  const fs::path home = dir_ / "home";
  EnvGuard tmpdir_env("TMPDIR", tmpdir.c_str());
  EnvGuard state_env("XDG_STATE_HOME", state.c_str());
  EnvGuard home_env("HOME", home.c_str());
  EXPECT_EQ(trace_file_path(), trace().string());

  // Removing the variable that wins exposes the next location. The fixture restores TEMP, and the
  // guards restore the others even after a direct unsetenv.
  unsetenv("TEMP");
  EXPECT_EQ(trace_file_path(), (tmpdir / "trace.txt").string());

  unsetenv("TMPDIR");
  EXPECT_EQ(trace_file_path(), (state / "orvale" / "trace.txt").string());
  // Nothing in the test creates this directory, so trace_file_path() itself must make it, open to
  // its owner alone.
  EXPECT_EQ(mode_of(state / "orvale"), 0700);

  // Only an absolute XDG_STATE_HOME counts; then the one under the home.
  for (const char* value : {"", "relative/state"}) {
    // An empty value is passed as null, which unsets the variable. The guard ends with each pass,
    // so the absolute path is back in force for the report after the loop.
    EnvGuard relative("XDG_STATE_HOME", value[0] ? value : nullptr);
    EXPECT_EQ(trace_file_path(), (home / ".local/state/orvale/trace.txt").string()) << value;
    EXPECT_EQ(mode_of(home / ".local"), 0700);
    EXPECT_EQ(mode_of(home / ".local/state/orvale"), 0700);
  }

  // The lines land there.
  report("trace", "kept");
  EXPECT_EQ(slurp(state / "orvale" / "trace.txt"), "kept\r\n");
}

TEST_F(ReportTest, AStateDirectoryThatIsNotOursIsRefused) {
  unsetenv("TEMP");
  EnvGuard tmpdir_env("TMPDIR", nullptr);
  const fs::path state = dir_ / "state";
  EnvGuard state_env("XDG_STATE_HOME", state.c_str());
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(state);
  fs::create_directory_symlink(elsewhere, state / "orvale");
  // A symbolic link in place of the directory yields an empty path, and the following report must
  // drop its line instead of writing through the link.
  EXPECT_EQ(trace_file_path(), "");
  report("trace", "lost");
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // A directory of ours that others could read is made private.
  fs::remove(state / "orvale");
  fs::create_directory(state / "orvale");
  fs::permissions(state / "orvale", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
  // This call is what tightens the mode from 0777 to 0700, so it has to come before the check of
  // the mode.
  EXPECT_EQ(trace_file_path(), (state / "orvale" / "trace.txt").string());
  EXPECT_EQ(mode_of(state / "orvale"), 0700);
}

TEST_F(ReportTest, LinesAreAppendedInOrderToAFileItCreates) {
  ASSERT_FALSE(fs::exists(trace()));
  report("trace", "savewin line %d : app.rand.seed() = %u", 480, 42u);
  EXPECT_EQ(slurp(trace()), "savewin line 480 : app.rand.seed() = 42\r\n");
  EXPECT_EQ(fs::status(trace()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  report("trace", "Error caught by signal");
  // report_text takes its text literally. As a format for report, "% d" in this string would be
  // read as a conversion and look for an argument.
  report_text("trace", "50% done");
  EXPECT_EQ(slurp(trace()),
            "savewin line 480 : app.rand.seed() = 42\r\nError caught by signal\r\n50% done\r\n");
}

TEST_F(ReportTest, LongTempPathsWork) {
  // Each name fits the usual limit for one path component, but together they make a path of over
  // 240 characters.
  fs::path deep = dir_ / std::string(120, 'd') / std::string(120, 'e');
  fs::create_directories(deep);
  setenv("TEMP", deep.c_str(), 1);
  report("trace", "deep");
  EXPECT_EQ(slurp(deep / "trace.txt"), "deep\r\n");
}

TEST_F(ReportTest, OverlongLinesAreCut) {
  std::string line(5000, 'x');
  report("trace", "%s", line.c_str());
  std::string written = slurp(trace());
  // The cut applies to the text alone: 1023 characters remain and the line ending is still added
  // after them.
  EXPECT_EQ(written, std::string(1023, 'x') + "\r\n");
  testing::internal::CaptureStderr();
  report("Note", "%s", line.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Note: " + std::string(981, 'x')), std::string::npos);
  // Together with the check above, this fixes the length at exactly 981: that many are present,
  // and one more is not.
  EXPECT_EQ(err.find(std::string(982, 'x')), std::string::npos);
}

TEST_F(ReportTest, PlantedLinkIsNotFollowed) {
  fs::path target = dir_ / "victim.txt";
  { std::ofstream(target) << "precious"; }
  fs::create_symlink(target, trace());
  report("trace", "must not land in the target");
  EXPECT_EQ(slurp(target), "precious");
  // The link must also survive, so refusing it does not mean replacing it with a regular file.
  EXPECT_TRUE(fs::is_symlink(trace()));
}

TEST_F(ReportTest, DeletingTheTraceFile) {
  report("trace", "one");
  ASSERT_TRUE(fs::exists(trace()));
  delete_trace_file();
  EXPECT_FALSE(fs::exists(trace()));
  delete_trace_file();  // a missing file is no error
  report("trace", "two");
  EXPECT_EQ(slurp(trace()), "two\r\n");
}

TEST_F(ReportTest, OtherChannelsShowAMessageBox) {
  testing::internal::CaptureStderr();
  // Channel names are case-sensitive: "Trace" is not "trace", so this goes to stderr and leaves no
  // file.
  report("Trace", "not for the file %u", 7u);
  report("Uninstall", "%u to %u", 10u, 4u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Trace: not for the file 7"), std::string::npos) << err;
  EXPECT_NE(err.find("Uninstall: 10 to 4"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(trace()));
}
