// Trace lines, maths errors and the fault traps that end the saver.
#include "saver/trace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lib/report.h"
#include "saver_fixture.h"

namespace {

using saver_test::SaverTest;

bool quit_waiting() {
  plat::Msg msg;
  return plat::peek_message(&msg, 0, 0, 0, plat::PM_NOREMOVE) && msg.message == plat::WM_QUIT &&
         msg.wparam == 0;
}

TEST_F(SaverTest, TraceStreamWritesEachLineWhole) {
  TraceStream(trace_savewin, 5) << " : x = " << -3;
  TraceStream() << "100% %d %s";  // written as it stands
  TraceStream() << std::string(3000, 'a');
  const auto lines = trace_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "savewin line 5 : x = -3");
  EXPECT_EQ(lines[1], "100% %d %s");
  EXPECT_EQ(lines[2], std::string(1023, 'a'));  // cut to the writer's line buffer
  EXPECT_EQ(app_test::read_file(trace_path()).substr(0, 25), "savewin line 5 : x = -3\r\n");
}

struct MathCase {
  const char* name;
  double arg1, arg2, result;
  int type;  // 0: no error
};

TEST_F(SaverTest, MathCheckedFindsDomainPoleAndOverflowErrors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const MathCase cases[] = {
      {"sqrt", -1, 0, std::sqrt(-1.0), 1},
      {"fmod", 1, 0, std::fmod(1.0, 0.0), 1},
      {"log", 0, 0, std::log(0.0), 2},
      {"pow", 0, -1, std::pow(0.0, -1.0), 2},
      {"exp", 1000, 0, std::exp(1000.0), 3},
      {"pow", 10, 400, std::pow(10.0, 400.0), 3},
      {"sin", 1, 0, std::sin(1.0), 0},
      {"sqrt", nan, 0, nan, 0},
      {"exp", inf, 0, inf, 0},
      {"atan2", 0, 0, std::atan2(0.0, 0.0), 0},
  };
  start("/s -l");
  for (const MathCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(trace_path());
    app_test::drain_queue();
    win->keep_trace = 0;
    const int beeps = backend->beeps;
    const double r = math_checked(c.name, c.arg1, c.arg2, c.result);
    if (c.type == 0) {
      EXPECT_FALSE(std::filesystem::exists(trace_path()));
      EXPECT_EQ(backend->beeps, beeps);
      EXPECT_FALSE(quit_waiting());
      if (!std::isnan(c.result)) {
        EXPECT_EQ(r, c.result);
      }
      continue;
    }
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(backend->beeps, beeps + 1);
    EXPECT_TRUE(quit_waiting());
    EXPECT_EQ(win->keep_trace, 1);
    std::ostringstream a1, a2;
    a1 << c.arg1;
    a2 << c.arg2;
    const std::vector<std::string> expected = {
        "Error caught by matherr",
        "savewin line 1021 : e->type = " + std::to_string(c.type),
        std::string("savewin line 1022 : e->name = ") + c.name,
        "savewin line 1023 : e->arg1 = " + a1.str(),
        "savewin line 1024 : e->arg2 = " + a2.str(),
    };
    EXPECT_EQ(trace_lines(), expected);
  }
}

TEST_F(SaverTest, MathErrorEndsTheSaverEvenWithoutTrace) {
  start("/s");
  const int beeps = backend->beeps;
  EXPECT_EQ(math_checked("sqrt", -2, 0, std::sqrt(-2.0)), 0.0);
  EXPECT_EQ(backend->beeps, beeps + 1);
  EXPECT_TRUE(quit_waiting());
  EXPECT_FALSE(std::filesystem::exists(trace_path()));
}

TEST_F(SaverTest, MathErrorShowsAHiddenCursor) {
  write_settings("hide mouse=yes\n");
  start("/s");
  ASSERT_EQ(plat::get_cursor(), 0u);
  math_checked("log", 0, 0, -std::numeric_limits<double>::infinity());
  EXPECT_NE(plat::get_cursor(), 0u);
}

// A real invalid access: the trap traces it, and the program ends with exit
// code 0 instead of returning into the faulting instruction.
void touch_invalid_memory() {
  // Read through a volatile, so that the compiler sees no constant address
  // to warn about.
  volatile std::uintptr_t address = 16;
  volatile int* p = reinterpret_cast<volatile int*>(address);
  *p = 1;
}

using SaverDeathTest = SaverTest;

TEST_F(SaverDeathTest, MemoryFaultEndsTheSaverWithExitCodeZeroAndKeepsTheTrace) {
  EXPECT_EXIT(
      {
        start("/s -r42 -l");
        install_fault_traps();
        touch_invalid_memory();
        std::exit(3);  // not reached
      },
      testing::ExitedWithCode(0), "");
  const auto lines = trace_lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "savewin line 480 : app.rand.seed() = 42");
  EXPECT_EQ(lines.back(), "Error caught by signal");
}

TEST_F(SaverDeathTest, ArithmeticFaultIsTrappedTheSameWay) {
  tracing = 1;  // no saver window: the plain line only
  EXPECT_EXIT(
      {
        install_fault_traps();
        std::raise(SIGFPE);
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(trace_lines(), std::vector<std::string>{"Error caught by signal"});
}

TEST_F(SaverDeathTest, DeveloperModeInstallsNoTraps) {
  ::setenv("KR", "", 1);
  // Whatever ends the program (the signal, or a sanitizer's own handler), it
  // is not the trap's clean exit.
  auto not_trapped = [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); };
  EXPECT_EXIT(
      {
        app.cmd_line = "/s -l";
        SaveWin w;  // not through start(), which would take the traps back anyway
        std::raise(SIGFPE);
        std::exit(0);
      },
      not_trapped, "");
  const auto lines = trace_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Error caught by signal"), lines.end());
}

}  // namespace
