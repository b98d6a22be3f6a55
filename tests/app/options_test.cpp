// Command-line options: substring matches and the values written after them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/app.h"

namespace {

class OptionsTest : public ::testing::Test {
 protected:
  void TearDown() override { app.cmd_line = ""; }
};

struct MatchCase {
  const char* cmd;
  const char* option;
  int position;  // -1: no match
};

TEST_F(OptionsTest, HasOptionIsACaseSensitiveSubstringSearch) {
  const MatchCase cases[] = {
      {"/s", "/s", 0},      {"/S", "/s", -1}, {"/S", "/S", 0},       {"x/s", "/s", 1},      {"-sx", "-s", 0},
      {"a/sb", "/s", 1},    {"", "/s", -1},   {"/p /s", "/p", 0},    {"/p /s", "/s", 3},    {"/P", "/p", -1},
      {"-r1 -r2", "-r", 0}, {"-", "-r", -1},  {"/s-l-r42", "-l", 2}, {"/s-l-r42", "-r", 4},
  };
  for (const MatchCase& c : cases) {
    app.cmd_line = c.cmd;
    const char* match = has_option(c.option);
    const int position = match ? int(match - c.cmd) : -1;
    EXPECT_EQ(position, c.position) << '"' << c.cmd << "\" for " << c.option;
  }
}

struct IntCase {
  const char* cmd;
  std::int32_t value;
};

TEST_F(OptionsTest, OptionValueReadsTheIntegerAfterTheOption) {
  const IntCase cases[] = {
      {"-r42", 42},
      {"-r  42", 42},    // blanks before the digits
      {"-r\t\n42", 42},  // any blank
      {"-r", 0},         // at the very end of the text
      {"/s -r", 0},
      {"-r /s", 0},  // a blank, then no digits
      {"-rx12", 0},
      {"-r12ab", 12},  // reading stops at the first other character
      {"-r-7", -7},
      {"-r+5", 5},
      {"-r- 5", 0},  // nothing between the sign and the digits
      {"-r2147483647", 2147483647},
      {"-r2147483648", std::numeric_limits<std::int32_t>::min()},  // wraps around 32 bits
      {"-r4294967295", -1},
      {"-r4294967296", 0},
      {"-r99999999999", 1215752191},
      {"-r99999999999999999999999999999", -1610612737},
      {"-r1-r2", 1},     // the first match counts
      {"/s-r42-l", 42},  // glued to other options
  };
  for (const IntCase& c : cases) {
    app.cmd_line = c.cmd;
    EXPECT_EQ(option_value(has_option("-r")), c.value) << '"' << c.cmd << '"';
  }
}

struct RealCase {
  const char* cmd;
  double value;
};

TEST_F(OptionsTest, OptionRealReadsAPlainDecimalNumber) {
  const RealCase cases[] = {
      {"-m0.5", 0.5},  {"-m 2", 2.0},  {"-m.25", 0.25}, {"-m1e2", 100.0}, {"-m1E-1", 0.1}, {"-m-2.5", -2.5},
      {"-m+3", 3.0},   {"-m", 0.0},    {"-mx", 0.0},    {"-m.", 0.0},     {"-m1e", 1.0},   {"-m1e+", 1.0},
      {"-m2.5x", 2.5}, {"-minf", 0.0}, {"-mnan", 0.0},  {"-m0x10", 0.0},  // the 0 only: no hexadecimal form
  };
  for (const RealCase& c : cases) {
    app.cmd_line = c.cmd;
    EXPECT_DOUBLE_EQ(option_real(has_option("-m")), c.value) << '"' << c.cmd << '"';
  }
  app.cmd_line = "-m1e999";
  EXPECT_TRUE(std::isinf(option_real(has_option("-m"))));
}

TEST(ClockTest, MillisecondsAreTicksTimesTheOldFactorTruncated) {
  struct {
    std::uint32_t ticks;
    std::int32_t ms;
  } const cases[] = {
      {0, 0},
      {1, 54},
      {2, 109},
      {5, 274},
      {18, 989},
      {1092, 59999},
      {1093, 60054},
      // Past the 32-bit range the value wraps as the old long did.
      {39087000, -2147329934},
  };
  for (const auto& c : cases) EXPECT_EQ(ticks_to_ms(c.ticks), c.ms) << c.ticks << " ticks";
}

}  // namespace
