// The saver window's start-up, its settings, and its input: wake-up rules,
// hot keys and the password entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "effects/saver2.h"
#include "gfx/rand.h"
#include "lib/report.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/window_manager/input.h"
#include "res/resources.h"
#include "saver/trace.h"
#include "saver_fixture.h"

namespace {

using namespace plat;
using app_test::read_file;
using app_test::write_file;
using saver_test::SaverTest;

// Returns 0 when the file cannot be read, so a missing file never equals an existing one.
// Comparing two results shows whether a new file was put in place of the old; writing into the
// same file would keep the number and go unseen.
ino_t inode_of(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Builds the stored form of a password with the program's own scramble(), which works in place on
// a local copy. A row can pass another key to make a value that the default key cannot read.
std::string scrambled(const char* text, const char* key = default_password_key) {
  String s(text);
  s.scramble(String(key));
  return s.text();
}

// The tests hand this straight to on_key(), past the queue, so no translation takes place: a
// WM_KEYDOWN made here is not followed by a WM_CHAR, and each row tests exactly one message.
WinMsg key_msg(std::uint16_t message, std::uint16_t wparam) {
  WinMsg m;
  m.message = message;
  m.wparam = wparam;
  return m;
}

// The seed line has to be at index 0, so nothing may be traced before it. The line number is part
// of the compared text.
TEST_F(SaverTest, TracedStartBeginsWithTheSeedLine) {
  start("/s -r42 -l");
  EXPECT_EQ(tracing, 1);
  const auto lines = trace_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "savewin line 480 : app.rand.seed() = 42");
}

// The setting counts only in the exact spelling "yes", while -l turns the trace on whatever the
// setting says, even against "trace=no". The "-l/s" row also shows that switches need no blank
// between them.
TEST_F(SaverTest, TraceIsOnForExactlyYesOrTheLogSwitch) {
  const struct {
    const char* settings;
    const char* cmd;
    int tracing;
  } cases[] = {
      {"trace=yes\n", "/s", 1},  {"trace=Yes\n", "/s", 0}, {"trace=Yes\n", "/s -l", 1}, {"", "/s", 0},
      {"trace=no\n", "-l/s", 1},
  };
  for (const auto& c : cases) {
    write_settings(c.settings);
    start(c.cmd);
    EXPECT_EQ(tracing, c.tracing) << c.settings << " " << c.cmd;
    EXPECT_EQ(std::filesystem::exists(trace_path()), c.tracing == 1) << c.settings << " " << c.cmd;
    close();
    // Each row checks whether the trace file exists, so one left behind by a traced row would fail
    // the next untraced one. The fixture resets the flag only after the whole test, hence the
    // reset here.
    std::filesystem::remove(trace_path());
    tracing = 0;
  }
}

TEST_F(SaverTest, SwitchesAreOnForExactlyYes) {
  const struct {
    const char* value;
    int on;
  } values[] = {{"yes", 1}, {"Yes", 0}, {"YES", 0}, {"no", 0}, {"1", 0}, {nullptr, 0}};
  for (const auto& v : values) {
    SCOPED_TRACE(v.value ? v.value : "(absent)");
    // The same "=value" ending is put after all three setting names, so one row tests three
    // switches. A null value leaves the settings empty, which must count as off.
    const std::string line = v.value ? std::string("=") + v.value + "\n" : "";
    write_settings(v.value ? "hide mouse" + line + "ignore mouse" + line + "stay on top" + line : "");
    // Begin each row with a visible cursor, so that a hidden one after start() can only be the
    // work of this window.
    show_cursor(1);
    SaveWin& w = start("/s");
    EXPECT_EQ(hide_mouse, v.on);
    EXPECT_EQ(get_cursor() == 0, v.on == 1);  // hidden only when asked
    EXPECT_EQ(w.ignore_mouse, v.on);
    EXPECT_EQ(w.stay_on_top, v.on);
    close();
    EXPECT_NE(get_cursor(), 0u);  // the end of the saver shows it again
    // The flag is program-wide and outlives the window, so it is cleared before the next row.
    hide_mouse = 0;
  }
}

// read_options() runs a second time on a live window here. It must undo what the earlier reading
// did to the cursor, not just store the new flag.
TEST_F(SaverTest, ReadOptionsShowsTheCursorAgainWhenHideMouseGoes) {
  write_settings("hide mouse=yes\n");
  SaveWin& w = start("/s");
  ASSERT_EQ(get_cursor(), 0u);
  write_settings("hide mouse=no\n");
  w.read_options();
  EXPECT_EQ(hide_mouse, 0);
  EXPECT_NE(get_cursor(), 0u);
}

TEST_F(SaverTest, VersionIsWrittenOnlyWhenItDiffers) {
  const struct {
    const char* settings;
    bool written;
  } cases[] = {
      {"", true},
      {"version=\n", true},
      {"version=0.9\n", true},
      {"version=1.0.6.2 \n", false},
      {"version=1.0.6.2\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    // The extra first line means the file has contents even in the row without a version, so there
    // is a real file to compare against.
    write_settings(std::string("; kept\n") + c.settings);
    // Taken before start(), because making the window is what may write the version.
    const ino_t before = inode_of(ini_path());
    SaveWin& w = start("/s");
    EXPECT_STREQ(w.version.text(), "1.0.6.2");
    // Holds for the row with a trailing blank too: the blank is dropped on reading, so that
    // version counts as equal and the file is left alone.
    EXPECT_EQ(read_setting(key_version, ""), "1.0.6.2");
    EXPECT_EQ(inode_of(ini_path()) != before, c.written);
    close();
  }
}

// A value that cannot be unscrambled gives an empty password, the same as no password at all. The
// capitals row expects lower case, so the password is lowered when it is read and later
// comparisons can rely on that.
TEST_F(SaverTest, StoredPasswordIsReadOrCountsAsNone) {
  const struct {
    std::string stored;
    const char* password;
  } cases[] = {
      {scrambled("secret"), "secret"},
      {"zz zz zz", ""},                     // not a scrambled form
      {"", ""},                             // none
      {scrambled("secret").substr(3), ""},  // cut short: the checksum fails
      {scrambled("AbC"), "abc"},            // written by hand with capitals
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    write_settings("password=" + c.stored + "\n");
    SaveWin& w = start("/s");
    EXPECT_STREQ(w.password.text(), c.password);
    close();
  }
}

// A malformed key is passed over in favour of the default, so a password scrambled with the
// default still reads. The last key is 11 characters long and fails only because of its blank. A
// well-formed key is used even when it does not fit the password, which then reads as empty.
TEST_F(SaverTest, PasswordKeyComesFromTheSettingsWhenItIsWellFormed) {
  const struct {
    const char* key_line;
    const char* scrambled_with;
    const char* password;
  } cases[] = {
      {"", default_password_key, "secret"},
      {"password key=Kq7#zP!m2Lx\n", "Kq7#zP!m2Lx", "secret"},
      {"password key=Kq7#zP!m2Lx\n", default_password_key, ""},  // read under the wrong key
      {"password key=short\n", default_password_key, "secret"},  // not 11 characters
      {"password key=with space!\n", default_password_key, "secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_line);
    write_settings(std::string(c.key_line) + "password=" + scrambled("secret", c.scrambled_with) + "\n");
    SaveWin& w = start("/s");
    EXPECT_STREQ(w.password.text(), c.password);
    close();
  }
}

// The text after -m is read as a signed number, and a bare -m gives 0. Values too large for a
// float become infinity with their sign kept; they are neither refused nor cut to the largest
// float.
TEST_F(SaverTest, SpeedFactorComesFromTheSwitchOrTheCalibration) {
  const struct {
    const char* cmd;
    float factor;
  } cases[] = {
      {"/s -m0.5", 0.5f},
      {"/s -m-2", -2.0f},
      {"/s -m", 0.0f},
      // No limits: beyond the float range the factor rounds as the float store does.
      {"/s -m3.4028235e38", FLT_MAX},
      {"/s -m1e300", HUGE_VALF},
      {"/s -m-1e39", -HUGE_VALF},
      {"/s -m1e999", HUGE_VALF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start(c.cmd).speed_factor, c.factor) << c.cmd;
    close();
  }
  // The clock stands still here: the count stops at its bound, every time.
  const float calibrated = start("/s").speed_factor;
  // Without -m the factor is measured. With a clock that never advances, the count can only end at
  // calibration_max_reads, so the result is known in advance.
  EXPECT_EQ(calibrated, calibration_factor(calibration_max_reads));
  EXPECT_EQ(win->calibrate(), calibrated);
}

// The factor is count / 5000, raised to 1 when smaller and then cut, not rounded. 4999 gives
// 0.9998 and so 1; 7777 gives 1.5554 and so 1.55; 12345 gives 2.469 and so 2.46, where rounding
// would give 2.47.
TEST(CalibrationTest, FactorIsTheCountIn5000sNeverBelowOneCutToTwoDecimals) {
  const struct {
    std::uint32_t count;
    float factor;
  } cases[] = {{0, 1.0f}, {4999, 1.0f}, {5000, 1.0f}, {7777, 1.55f}, {12345, 2.46f}, {500000, 100.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(calibration_factor(c.count), c.factor) << c.count;
}

TEST_F(SaverTest, WindowCoversTheScreenWithOneSpareRowAndColumn) {
  SaveWin& w = start("/s");
  ASSERT_NE(w.hwnd, 0u);
  Rect r;
  ASSERT_TRUE(get_window_rect(w.hwnd, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  // The test screen is 64 by 48, so the window reaches one pixel past its right and bottom edges.
  EXPECT_EQ(r.right, 65);
  EXPECT_EQ(r.bottom, 49);
  WndClass cls;
  ASSERT_TRUE(get_class_info(app.instance, saver_class_name, &cls));
  EXPECT_EQ(cls.style, CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS);
  EXPECT_EQ(cls.background, get_stock_object(BLACK_BRUSH));
  EXPECT_EQ(cls.cursor, 0u);
  EXPECT_EQ(cls.menu_name, nullptr);
  EXPECT_NE(find_window(saver_class_name, saver_title), 0u);
  // The first effect exists before the first paint.
  ASSERT_NE(w.current_saver, nullptr);
  EXPECT_EQ(w.current_saver->kind(), 1);
  // The count is program-wide and the fixture zeroes it after each test, so 1 means that this
  // window has started exactly one effect.
  EXPECT_EQ(run_count, 1u);
  EXPECT_EQ(swin, &w);
}

TEST_F(SaverTest, SetTopMakesTheWindowTopMostOrNot) {
  SaveWin& w = start("/s");
  w.set_top(1);
  EXPECT_TRUE(is_topmost(w.hwnd));
  w.set_top(0);
  EXPECT_FALSE(is_topmost(w.hwnd));
}

TEST_F(SaverTest, EndOfTheSaverDeletesTheTraceUnlessKeptOrInDeveloperMode) {
  const struct {
    bool keep;
    bool dev;
    bool kept;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
  for (const auto& c : cases) {
    // The variable is set to an empty text on purpose: its presence turns developer mode on, not
    // its value. It has to be set before start().
    if (c.dev) ::setenv("KR", "", 1);
    SaveWin& w = start("/s -l");
    w.keep_trace = c.keep;
    ASSERT_TRUE(std::filesystem::exists(trace_path()));
    close();
    EXPECT_EQ(std::filesystem::exists(trace_path()), c.kept) << c.keep << c.dev;
    // The global pointer to the window is cleared along with it, so nothing can reach the old
    // object through swin.
    EXPECT_EQ(swin, nullptr);
    ::unsetenv("KR");
    // A kept trace would be moved aside to a numbered file by the next traced start, so it is
    // removed between rows.
    std::filesystem::remove(trace_path());
  }
}

// Numbers 0 and 1 are taken, so the old trace goes to tr2.txt and the earlier ones stay untouched.
// The new trace starts afresh with its own seed line.
TEST_F(SaverTest, TracedStartKeepsTheOldTraceUnderTheNextFreeNumber) {
  write_file(dir / "tr0.txt", "zero");
  write_file(dir / "tr1.txt", "one");
  write_file(trace_path(), "old\r\n");
  start("/s -r7 -l");
  EXPECT_EQ(read_file(dir / "tr2.txt"), "old\r\n");
  EXPECT_EQ(read_file(dir / "tr0.txt"), "zero");
  EXPECT_EQ(read_file(dir / "tr1.txt"), "one");
  EXPECT_EQ(trace_lines().at(0), "savewin line 480 : app.rand.seed() = 7");
}

TEST_F(SaverTest, DeveloperModeDeletesTheOldTraceUnlessCancelled) {
  ::setenv("KR", "1", 1);
  // An old trace would normally become tr0.txt. In developer mode no numbered copy may appear, and
  // none of the old text may be left in the new trace.
  write_file(trace_path(), "old\r\n");
  start("/s -l");
  EXPECT_EQ(dev_mode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "tr0.txt"));
  EXPECT_EQ(read_file(trace_path()).find("old"), std::string::npos);
  close();

  // KR is still set, so only the -x switch differs from the first half. The number 0 is still free
  // because the first half made no copy.
  write_file(trace_path(), "old\r\n");
  start("/s -l -x");  // -x cancels developer mode
  EXPECT_EQ(dev_mode, 0);
  EXPECT_EQ(read_file(dir / "tr0.txt"), "old\r\n");
}

TEST_F(SaverTest, BurnSwitchDrawsUpToTheGivenValue) {
  // Far enough into the sequence that the palette's own draws come before it.
  Rand r(0);
  r.set_seed(42);
  // This generator runs beside the program's own from the same seed. It skips 19 values, takes the
  // 20th as the one to search for and the 21st as the one that must follow. If the search stopped
  // early or late, the traced prior_rand would be another value.
  for (int i = 0; i < 19; ++i) r.next();
  const std::int32_t wanted = r.next();
  const std::int32_t after = r.next();
  start(("/s -r42 -l -b" + std::to_string(wanted)).c_str());
  // The driver's prior draw is the value after the one searched for.
  const std::string prior = "savewin2 line 166 : prior_rand = " + std::to_string(after);
  const auto lines = trace_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), prior), lines.end());
  close();

  // Values the generator never gives start no search that only input could end.
  for (const char* cmd : {"/s -b-1", "/s -b1000000000"}) {
    start(cmd);
    // Reaching this line is the main point: a search for a value that never comes would keep
    // start() from returning.
    EXPECT_NE(win->current_saver, nullptr) << cmd;
    close();
  }
}

// Wake-up rules without a password: which input closes the window.
struct KeyCase {
  std::uint16_t message;
  std::uint16_t wparam;
  // Whether the message, sent alone to a fresh window, destroys it.
  bool wakes;
};

// A plain key press does not wake, because a key that makes a character is judged by its WM_CHAR.
// Ctrl makes none by itself, so its press wakes, but not its release. Hot keys depend on case: 's'
// and 'f' are hot keys while 'S' and 'F' wake. The whole 16-bit character is compared: 0x0144 must
// not pass for 'D', which is 0x44.
TEST_F(SaverTest, KeysThatMakeCharactersCtrlAndSystemKeysWake) {
  const KeyCase cases[] = {
      {WM_KEYDOWN, VK_SHIFT, false},
      {WM_KEYDOWN, VK_LEFT, false},
      {WM_KEYDOWN, VK_PRIOR, false},
      {WM_KEYDOWN, VK_F1, false},
      {WM_KEYDOWN, VK_ESCAPE, false},
      {WM_KEYDOWN, 'A', false},
      {WM_KEYUP, VK_RETURN, false},
      {WM_KEYUP, VK_CONTROL, false},
      {WM_KEYDOWN, VK_CONTROL, true},
      {WM_SYSKEYDOWN, VK_F10, true},
      {WM_SYSKEYDOWN, VK_MENU, true},
      {WM_CHAR, 0x1B, true},
      {WM_CHAR, '\r', true},
      {WM_CHAR, ' ', true},
      {WM_CHAR, 'a', true},
      {WM_CHAR, 'S', true},
      {WM_CHAR, 'F', true},
      {WM_DEADCHAR, '^', true},
      {WM_CHAR, 'f', false},
      {WM_CHAR, 'p', false},
      {WM_CHAR, 's', false},
      {WM_CHAR, 'n', false},
      {WM_CHAR, '+', false},
      {WM_CHAR, '-', false},
      {WM_CHAR, 'D', false},
      {WM_CHAR, 'P', false},
      {WM_CHAR, 'T', false},
      {WM_CHAR, 't', false},
      {WM_KEYDOWN, VK_F5, false},
      // Letters whose low byte is a hot key are letters all the same.
      {WM_CHAR, 0x0144, true},  // n with acute, low byte "D"
      {WM_CHAR, 0x0170, true},  // U with double acute, low byte "p"
      {WM_CHAR, 0x012B, true},  // i with macron, low byte "+"
      {WM_CHAR, 0x0173, true},  // u with ogonek, low byte "s"
  };
  for (const KeyCase& c : cases) {
    // A waking key destroys the window, so every row needs a new one.
    SaveWin& w = start("/s");
    WinMsg m = key_msg(c.message, c.wparam);
    // The result is 1 in both cases: the message counts as handled whether or not it woke the
    // saver.
    EXPECT_EQ(w.on_key(m), 1);
    // The SaveWin object outlives its window until close(), so closed() can still read its handle.
    EXPECT_EQ(closed(), c.wakes) << "message 0x" << std::hex << c.message << " key 0x" << c.wparam;
    close();
  }
}

// Each axis is judged alone: 19 and 19 together do not wake, though the straight distance is about
// 27. A button wakes without any movement. Ignoring the mouse covers both movement and buttons.
TEST_F(SaverTest, MouseJumpsOfMoreThan19PixelsAndButtonsWake) {
  const struct {
    int dx, dy;
    std::uint16_t message;
    bool ignore;
    bool wakes;
  } cases[] = {
      {19, 19, WM_MOUSEMOVE, false, false},  {-19, -19, WM_MOUSEMOVE, false, false},
      {20, 0, WM_MOUSEMOVE, false, true},    {0, -20, WM_MOUSEMOVE, false, true},
      {0, 0, WM_LBUTTONDOWN, false, true},   {0, 0, WM_RBUTTONUP, false, true},
      {0, 0, WM_MBUTTONDBLCLK, false, true}, {30, 30, WM_MOUSEMOVE, true, false},
      {0, 0, WM_LBUTTONDOWN, true, false},
  };
  for (const auto& c : cases) {
    write_settings(c.ignore ? "ignore mouse=yes\n" : "");
    SaveWin& w = start("/s");
    set_cursor_pos(30, 30);
    mouse_ref = Point{30, 30};
    set_cursor_pos(30 + c.dx, 30 + c.dy);
    // The point passed in is empty, so the movement can only be measured from the cursor position
    // set above against mouse_ref.
    EXPECT_EQ(w.on_mouse(c.message, Point{}, 0), 1);
    EXPECT_EQ(closed(), c.wakes) << c.dx << "," << c.dy << " 0x" << std::hex << c.message << " " << c.ignore;
    close();
  }
}

// The reference follows every move, so each step counts as 10 pixels from the last one, although
// the cursor ends 40 pixels from where it began.
TEST_F(SaverTest, SlowMovementNeverWakes) {
  SaveWin& w = start("/s");
  set_cursor_pos(0, 0);
  mouse_ref = Point{0, 0};
  for (int x = 10; x <= 40; x += 10) {
    set_cursor_pos(x, x);
    w.on_mouse(WM_MOUSEMOVE, Point{}, 0);
  }
  EXPECT_FALSE(closed());
  EXPECT_EQ(mouse_ref.x, 40);
  EXPECT_EQ(mouse_ref.y, 40);
}

TEST_F(SaverTest, HotKeysActOnTheRunningEffect) {
  SaveWin& w = start("/s");
  ASSERT_NE(w.current_saver, nullptr);
  auto key = [&](std::uint16_t message, std::uint16_t wparam) {
    WinMsg m = key_msg(message, wparam);
    w.on_key(m);
  };

  key(WM_CHAR, 'f');
  EXPECT_EQ(w.current_saver->done, 1);

  // The flag stays set until it is cleared, so it is reset before each key whose effect on it is
  // checked.
  w.current_saver->done = 0;
  key(WM_CHAR, 'p');
  EXPECT_EQ(w.pause_state, 1);
  EXPECT_EQ(w.current_saver->done, 0);
  key(WM_CHAR, 'p');  // the second cancels the pause and ends the effect now
  EXPECT_EQ(w.pause_state, 0);
  EXPECT_EQ(w.current_saver->done, 1);

  w.current_saver->done = 0;
  // From this state 'P' ends the pause and lets the effect run on, while F5 below ends the pause
  // and the effect together.
  w.pause_state = 2;
  key(WM_CHAR, 'P');
  EXPECT_EQ(w.pause_state, 0);
  EXPECT_EQ(w.current_saver->done, 0);

  w.pause_state = 2;
  key(WM_KEYDOWN, VK_F5);
  EXPECT_EQ(w.pause_state, 0);
  EXPECT_EQ(w.current_saver->done, 1);

  // 'n' acts on two levels: it stops the cycling of the running effect and clears the window's own
  // switch. The second 'n' turns that switch on again.
  w.current_saver->cycle_dir = 2;
  key(WM_CHAR, 'n');
  EXPECT_EQ(w.current_saver->cycle_dir, 0);
  EXPECT_EQ(w.colour_cycling, 0);
  key(WM_CHAR, 'n');
  EXPECT_EQ(w.colour_cycling, 1);

  const int beeps = backend->beeps;
  key(WM_CHAR, 'D');
  EXPECT_EQ(w.keep_trace, 1);
  EXPECT_EQ(backend->beeps, beeps + 1);
  EXPECT_FALSE(closed());
}

TEST_F(SaverTest, PlusAndMinusChangeTheCyclingPaceOnAPaletteDevice) {
  SaveWin& w = start("/s");
  // On other displays '+' changes nothing, so the steps below would have no meaning there.
  ASSERT_TRUE(screen.palette->use_palette && screen.palette->palette_device);
  Saver& s = *w.current_saver;
  auto key = [&](char c) {
    WinMsg m = key_msg(WM_CHAR, std::uint8_t(c));
    w.on_key(m);
  };

  s.cycle_dir = 0;
  s.cycle_period = 7;
  key('-');  // no cycling: nothing changes
  EXPECT_EQ(s.cycle_period, 7);
  key('+');  // starts cycling at period 10
  EXPECT_EQ(s.cycle_dir, 1);
  EXPECT_EQ(s.cycle_period, 10);
  EXPECT_EQ(s.cycle_countdown, 10);
  key('+');
  // '+' halves the period in whole numbers, 10 to 5 to 2, and '-' doubles it. The two do not
  // cancel out: 5 goes to 2 and comes back as 4. The countdown restarts at the new period.
  EXPECT_EQ(s.cycle_period, 5);
  key('+');
  EXPECT_EQ(s.cycle_period, 2);
  key('-');
  EXPECT_EQ(s.cycle_period, 4);
  EXPECT_EQ(s.cycle_countdown, 4);
  s.cycle_period = 20000;
  key('-');  // 16 bits wide
  // Twice 20000 is 40000, more than a signed 16-bit value can hold, so it wraps to -25536.
  EXPECT_EQ(s.cycle_period, std::int16_t(40000 - 65536));
}

TEST_F(SaverTest, PlusWithoutPaletteAnimationOnlyTraces) {
  // The display must change before start(), so that the window is made for a 24-bit screen, which
  // has no palette to animate.
  display().reset({64, 48, 24});
  SaveWin& w = start("/s -l");
  Saver& s = *w.current_saver;
  s.cycle_dir = 0;
  s.cycle_period = 7;
  WinMsg m = key_msg(WM_CHAR, '+');
  w.on_key(m);
  EXPECT_EQ(s.cycle_dir, 0);
  EXPECT_EQ(s.cycle_period, 7);
  const auto lines = trace_lines();
  ASSERT_FALSE(lines.empty());
  // rfind() with position 0 tests only how the line begins; the description of the effect after it
  // is left open.
  EXPECT_EQ(lines.back().rfind("savewin line 602 : *current_saver = ", 0), 0u) << lines.back();
}

TEST_F(SaverTest, TraceHotKeysSwitchTheTraceAndItsSetting) {
  SaveWin& w = start("/s");
  ASSERT_EQ(tracing, 0);
  WinMsg on = key_msg(WM_CHAR, 'T');
  w.on_key(on);
  EXPECT_EQ(tracing, 1);
  EXPECT_TRUE(setting_is_yes(key_trace));
  const auto lines = trace_lines();
  // A trace switched on in mid-run holds just this one line, with no seed line before it.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("savewin line 814 : *current_saver = ", 0), 0u) << lines[0];

  WinMsg off = key_msg(WM_CHAR, 't');
  w.on_key(off);
  EXPECT_EQ(tracing, 0);
  // Switching off removes the setting altogether instead of writing "no", so the fallback text
  // comes back. The trace file goes as well.
  EXPECT_EQ(read_setting(key_trace, "absent"), "absent");
  EXPECT_FALSE(std::filesystem::exists(trace_path()));
  EXPECT_FALSE(closed());
}

TEST_F(SaverTest, OptionsDialogThatCannotBeShownLeavesTheSaverAsItWas) {
  SaveWin& w = start("/s");
  w.stay_on_top = 1;
  WinMsg m = key_msg(WM_CHAR, 's');
  w.on_key(m);
  EXPECT_FALSE(closed());
  EXPECT_EQ(w.current_saver->done, 0);  // nothing was saved
  // The failed attempt must leave no trace of the modal state: animation runs again and both
  // dialog flags are down. A flag left up would change how later input is treated.
  EXPECT_EQ(w.animating, 1);
  EXPECT_EQ(w.in_dialog, 0);
  EXPECT_EQ(modal_input, 0);
  // With stay_on_top set, the window has to be top-most once the attempt is over.
  EXPECT_TRUE(is_topmost(w.hwnd));
}

// A result of 1 means the command is swallowed, 0 that it is passed on. With a password this holds
// for an ordinary command number as well as the task list, and neither closes the window.
TEST_F(SaverTest, CommandsAreSwallowedOnlyWithAPassword) {
  SaveWin& open = start("/s");
  EXPECT_EQ(open.on_command(SC_TASKLIST, 0), 0);
  // Destroys the object behind the first reference, which must not be used from here on.
  close();
  write_settings("password=" + scrambled("pw") + "\n");
  SaveWin& locked = start("/s");
  EXPECT_EQ(locked.on_command(SC_TASKLIST, 0), 1);
  EXPECT_EQ(locked.on_command(256, 0), 1);
  EXPECT_FALSE(closed());
}

TEST_F(SaverTest, ActivationHidesAndShowsTheCursorOnlyWithHideMouse) {
  SaveWin& plain = start("/s");
  show_cursor(1);
  EXPECT_EQ(plain.on_activate(1, 0), 0);
  EXPECT_NE(get_cursor(), 0u);
  close();

  write_settings("hide mouse=yes\n");
  SaveWin& hiding = start("/s");
  // Losing activation gives the cursor back and regaining it hides it again; neither counts as
  // waking the saver.
  hiding.on_activate(0, 0);
  EXPECT_NE(get_cursor(), 0u);
  hiding.on_activate(1, 0);
  EXPECT_EQ(get_cursor(), 0u);
  EXPECT_FALSE(closed());
}

// With the prompt unavailable, the password is typed without it.
TEST_F(SaverTest, SpeedOptionScalesTheTimedWaitsWithinBounds) {
  const struct {
    const char* cmd;
    std::uint64_t sweep_us;  // of a normal 500 ms
  } cases[] = {
      {"/s -m1", 500'000},    {"/s -m2", 1'000'000}, {"/s -m0.5", 250'000},
      {"/s -m0", 50'000},     {"/s -m-3", 50'000},   {"/s -m1e9", 20'000'000},
      {"/s -m1e999", 20'000'000},
  };
  // The factor works only between 0.1 and 40. For 500,000 the shortest wait is 50,000, which also
  // catches zero and negative factors, and the longest is 20,000,000, which also catches infinity.
  for (const auto& c : cases) {
    start(c.cmd);
    EXPECT_EQ(timed_length_us(500'000), c.sweep_us) << c.cmd;
    close();
  }
  start("/s");  // measured: the normal length
  // A measured factor does not stretch the waits; only one given with -m does.
  EXPECT_EQ(timed_length_us(1'000'000), 1'000'000u);
}

// The limit is 19 characters, not bytes, the same number the prompt accepts. Text that is not
// valid UTF-8 or holds a control character could never be typed, so it does not count.
TEST(Typeable, OnlyWhatThePromptCanGiveCounts) {
  const struct {
    const char* text;
    bool typeable;
  } cases[] = {
      {"ab1", true},
      {"abcdefghijklmnopqrs", true},    // 19
      {"abcdefghijklmnopqrst", false},  // 20
      {"p\xc3\xa9", true},              // "pé" in UTF-8: one character of two bytes
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       true},                           // 19 of them, 38 bytes
      {"p\xe9", false},                  // Latin-1, not UTF-8
      {"a\tb", false},                   // no field takes a tab
      {"\xc3", false},                   // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(typeable(c.text), c.typeable) << c.text;
}

// Keys for the password prompt, queued before it opens: the prompt takes
// them from the keyboard as a person types them.
void queue_typing(const std::u32string& text) {
  for (char32_t c : text) {
    // The fallback for characters without a key code listed here; the character itself travels
    // separately. Letters share one code for both cases, so only that separate character tells 'a'
    // from 'A'.
    std::uint16_t vk = VK_OEM_OTHER;
    if (c == U'\r') vk = VK_RETURN;
    else if (c == 0x1B) vk = VK_ESCAPE;
    else if (c == U'\b') vk = VK_BACK;
    else if (c >= U'a' && c <= U'z') vk = std::uint16_t(c - U'a' + U'A');
    else if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) vk = std::uint16_t(c);
    // The character goes with the press and the release carries none, so each one is entered once.
    input_key(vk, true, c);
    input_key(vk, false, 0);
  }
}

// All rows run on the same window, so every failed attempt must leave the saver ready for the
// next. The last row types "SeCrEx", takes back the x, adds "tU" and takes back the U, which
// leaves "SeCrEt" and matches once lowered.
TEST_F(SaverTest, PasswordPromptAcceptsOnlyTheRightPasswordInAnyCase) {
  write_settings("password=" + scrambled("secret") + "\n");
  SaveWin& w = start("/s");
  WinMsg space = key_msg(WM_CHAR, ' ');
  const struct {
    std::u32string typed;
    bool ends;
  } cases[] = {
      {U"secre\r", false},            // wrong: back to saving
      {U"f\x1b", false},              // keys go to the prompt, not to the hot keys; Esc gives up
      {U"secrets\b\bX\r", false},     // Backspace takes the last character back
      {U"\u0164\r", false},           // a wide character never passes for its low byte ("d")
      {U"SeCrEx\btU\b\r", true},       // capitals match, once lowered
  };
  for (const auto& c : cases) {
    // The keys must be waiting before on_key(), which does not return until the prompt has closed.
    queue_typing(c.typed);
    w.on_key(space);
    EXPECT_EQ(closed(), c.ends);
    EXPECT_EQ(w.current_saver->done, 0) << "no hot key acted";
    // The checks below describe a saver that has gone back to saving, so they do not apply once
    // the window is gone.
    if (closed()) break;
    EXPECT_EQ(modal_input, 0);
    EXPECT_EQ(w.animating, 1);
    EXPECT_EQ(w.in_dialog, 0);
  }
  EXPECT_TRUE(closed());
}

TEST_F(SaverTest, PasswordPromptTakesAtMost19Characters) {
  write_settings("password=" + scrambled("abcdefghijklmnopqrs") + "\n");  // 19
  SaveWin& w = start("/s");
  WinMsg ctrl = key_msg(WM_KEYDOWN, VK_CONTROL);
  // 22 characters are typed and the last three must be dropped. If they were taken, the text would
  // not match the 19-character password.
  queue_typing(U"abcdefghijklmnopqrsXYZ\r");
  w.on_key(ctrl);
  EXPECT_TRUE(closed());
}

TEST_F(SaverTest, PasswordPromptThatCannotBeShownCountsAsCancel) {
  write_settings("password=" + scrambled("pw") + "\n");
  plat::install_dialog_resources(nullptr, 0);  // no templates: the prompt cannot be made
  SaveWin& w = start("/s");
  // The right password is waiting in the queue, yet without a prompt to take it, it must not
  // unlock anything.
  queue_typing(U"pw\r");
  WinMsg space = key_msg(WM_CHAR, ' ');
  w.on_key(space);
  // The templates are shared by the whole program, so they are put back before the test ends.
  install_resources();
  EXPECT_FALSE(closed()) << "only the right password in the prompt ends a locked saver";
  EXPECT_EQ(modal_input, 0);
  EXPECT_EQ(w.animating, 1);
}

TEST_F(SaverTest, MouseWhileModalOnlyMovesTheReference) {
  write_settings("password=" + scrambled("pw") + "\n");
  SaveWin& w = start("/s");
  // Stands for an open dialog. A button press would otherwise ask for the password, since buttons
  // wake the saver.
  modal_input = 1;
  set_cursor_pos(50, 40);
  w.on_mouse(WM_LBUTTONDOWN, Point{}, 0);
  // The reference keeps up with the cursor during the dialog, so movement made there is not taken
  // for a jump afterwards.
  EXPECT_EQ(mouse_ref.x, 50);
  EXPECT_EQ(mouse_ref.y, 40);
  EXPECT_EQ(w.in_dialog, 0) << "no prompt opened";
  EXPECT_FALSE(closed());
}

}  // namespace
