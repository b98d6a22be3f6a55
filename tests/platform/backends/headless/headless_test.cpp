// The headless backend: the script language and the virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backends/headless/headless_backend.h"
#include "platform/types.h"

namespace plat {
namespace {

// One action as a short text: "@ms" first when it is not due at 0.
std::string describe(const ScriptAction& a) {
  char text[128];
  // Due times are kept in microseconds and shown in milliseconds: 1 500 000 becomes "@1500 ".
  std::string at = a.due_us ? "@" + std::to_string(a.due_us / 1000) + " " : "";
  switch (a.kind) {
    case ScriptAction::Kind::key:
      // Key code and character are both in hexadecimal, so "down 41 61" is the A key making 'a'.
      // Releases carry no character and end in 0.
      std::snprintf(text, sizeof text, "%s %02X %X", a.down ? "down" : "up", a.vk, unsigned(a.ch));
      break;
    case ScriptAction::Kind::mouse_move:
      std::snprintf(text, sizeof text, "move %d %d", a.x, a.y);
      break;
    case ScriptAction::Kind::mouse_button:
      std::snprintf(text, sizeof text, "%s button %d", a.down ? "down" : "up", int(a.button));
      break;
    case ScriptAction::Kind::snapshot:
      std::snprintf(text, sizeof text, "snapshot %s", a.path.c_str());
      break;
    case ScriptAction::Kind::sleep:
      std::snprintf(text, sizeof text, "sleep %u", a.ms);
      break;
  }
  return at + text;
}

std::vector<std::string> parse(const std::string& script) {
  std::vector<ScriptAction> actions;
  ScriptError error;
  // A failed parse is reported but does not stop the test, so the remaining scripts of a table
  // still run.
  EXPECT_TRUE(parse_script(script, &actions, &error)) << script << ": " << error.reason;
  std::vector<std::string> out;
  for (const ScriptAction& a : actions) out.push_back(describe(a));
  return out;
}

// An upper-case letter brings its own Shift press (10) around it, but not while "keydown shift"
// already holds one. With Ctrl held, c gives 3, its place in the alphabet. A '#' begins a comment
// after "key x" yet is ordinary text in "type a#b". An "at" time may be earlier than the one
// before it, and the actions keep the order of the script.
TEST(HeadlessScript, CommandsBecomeInput) {
  using V = std::vector<std::string>;
  struct Case {
    const char* script;
    V expected;
  } cases[] = {
      {"key a", {"down 41 61", "up 41 0"}},
      {"key A", {"down 10 0", "down 41 41", "up 41 0", "up 10 0"}},
      {"key 7", {"down 37 37", "up 37 0"}},
      {"key space", {"down 20 20", "up 20 0"}},
      {"key Enter", {"down 0D D", "up 0D 0"}},
      {"key esc", {"down 1B 1B", "up 1B 0"}},
      {"key tab\nkey backspace", {"down 09 9", "up 09 0", "down 08 8", "up 08 0"}},
      {"key f1\nkey F12", {"down 70 0", "up 70 0", "down 7B 0", "up 7B 0"}},
      {"key pagedown\nkey delete", {"down 22 0", "up 22 0", "down 2E 0", "up 2E 0"}},
      {"key +\nkey -", {"down 10 0", "down BB 2B", "up BB 0", "up 10 0", "down BD 2D", "up BD 0"}},
      {"key é", {"down DF E9", "up DF 0"}},
      {"keydown ctrl\nkey c\nkeyup ctrl", {"down 11 0", "down 43 3", "up 43 0", "up 11 0"}},
      {"keydown shift\nkey t\nkey T\nkeyup shift",
       {"down 10 0", "down 54 54", "up 54 0", "down 54 54", "up 54 0", "up 10 0"}},
      {"key alt", {"down 12 0", "up 12 0"}},
      {"type s A",
       {"down 53 73", "up 53 0", "down 20 20", "up 20 0", "down 10 0", "down 41 41", "up 41 0", "up 10 0"}},
      {"move 300 -2\nclick right", {"move 300 -2", "down button 1", "up button 1"}},
      {"snapshot out dir/frame 1.png", {"snapshot out dir/frame 1.png"}},
      {"  # comment\n\nkey x   # why\r\nat 1500\nsleep 30\nat 20\nclick left",
       {"down 58 78", "up 58 0", "@1500 sleep 30", "@20 down button 0", "@20 up button 0"}},
      {"type a#b", {"down 41 61", "up 41 0", "down DF 23", "up DF 0", "down 42 62", "up 42 0"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.script), c.expected) << c.script;
}

TEST(HeadlessScript, BadLinesAreNamedAndExplained) {
  struct Case {
    const char* script;
    int line;
    const char* reason;  // a part of it
  } cases[] = {
      {"jump 5", 1, "unknown command 'jump'"},
      {"key a\n\nat soon", 3, "'at' needs a time in milliseconds"},
      {"at -5", 1, "'at' needs a time"},
      {"at 4294967296", 1, "0 to 4294967295"},
      {"sleep", 1, "'sleep' needs a time"},
      {"key", 1, "'key' needs a key"},
      {"key nosuch", 1, "unknown key 'nosuch'"},
      {"key f13", 1, "unknown key 'f13'"},
      {"key a b", 1, "unknown key 'a b'"},
      {"keydown #", 1, "'keydown' needs a key"},
      {"move 1", 1, "'move' needs two whole numbers"},
      {"move 1 2 3", 1, "'move' needs two whole numbers"},
      {"move 40000 0", 1, "'move' needs two whole numbers"},
      {"click up", 1, "'click' needs left, right or middle, not 'up'"},
      {"type", 1, "'type' needs text"},
      {"type \xff", 1, "not valid UTF-8"},
      {"snapshot", 1, "'snapshot' needs a file name"},
      {"AT 5", 1, "unknown command 'AT'"},
  };
  // Command names are matched by case, so "AT" is unknown, although key names such as "Enter" and
  // "F12" are accepted in other cases. The '#' in "keydown #" starts a comment and leaves the
  // command without its key. 4294967296 is one more than 32 bits can hold.
  for (const Case& c : cases) {
    std::vector<ScriptAction> actions;
    ScriptError error;
    EXPECT_FALSE(parse_script(c.script, &actions, &error)) << c.script;
    EXPECT_EQ(error.line, c.line) << c.script;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.script << " gave: " << error.reason;
  }
}

// A backend whose actions are written down with the clock's time instead of
// being carried out.
struct Recorder {
  std::vector<std::string> log;
  // Set by make() once the backend exists. The callback reads the clock through it, so no action
  // may run during construction.
  HeadlessBackend* backend = nullptr;

  std::unique_ptr<HeadlessBackend> make(const std::string& script) {
    std::vector<ScriptAction> actions;
    ScriptError error;
    EXPECT_TRUE(parse_script(script, &actions, &error)) << error.reason;
    // The callback keeps a pointer to this Recorder, which therefore has to outlive the backend:
    // the tests declare it first, so it is destroyed last.
    auto b = std::make_unique<HeadlessBackend>(std::move(actions), [this](const ScriptAction& a) {
      log.push_back(std::to_string(backend->now_us() / 1000) + ": " + describe(a));
    });
    backend = b.get();
    return b;
  }
};

TEST(HeadlessClock, StandsStillWhileComputingAndJumpsToTheNextEvent) {
  Recorder r;
  auto b = r.make("snapshot first.png\nat 1000\nkey x\nat 3000\nmove 5 6\n");
  EXPECT_EQ(b->now_us(), 0u);
  EXPECT_EQ(b->now_us(), 0u);
  b->pump();  // commands before the first "at" run at once
  EXPECT_EQ(r.log, (std::vector<std::string>{"0: snapshot first.png"}));

  // wait() takes a point in time on the virtual clock, not a length. Nothing is due before 500
  // 000, so the clock jumps straight there.
  b->wait(500'000);
  EXPECT_EQ(b->now_us(), 500'000u);
  b->wait(5'000'000);  // input is due before the end of this wait
  EXPECT_EQ(b->now_us(), 1'000'000u);
  // The snapshot, then the press and the release of x, both due at 1000 ms and run by the same
  // wait.
  ASSERT_EQ(r.log.size(), 3u);
  EXPECT_EQ(r.log[1], "1000: @1000 down 58 78");
  b->wait(400'000);  // already past: nothing moves
  EXPECT_EQ(b->now_us(), 1'000'000u);
  // The largest value means no deadline: the clock goes to the next event, at 3 s, and stops
  // there.
  b->wait(UINT64_MAX);
  EXPECT_EQ(b->now_us(), 3'000'000u);
  EXPECT_EQ(r.log.back(), "3000: @3000 move 5 6");
  EXPECT_TRUE(b->script_done());

  // Used up, timed waits still pass, up to ten minutes after the last event.
  b->wait(3'000'000 + HeadlessBackend::idle_limit_us);
  EXPECT_EQ(b->now_us(), 3'000'000 + HeadlessBackend::idle_limit_us);
  // One microsecond past the limit ends the process. EXPECT_EXIT runs the statement in a child
  // process, so the test itself carries on.
  EXPECT_EXIT(b->wait(3'000'001 + HeadlessBackend::idle_limit_us), ::testing::ExitedWithCode(75),
              "^orvale: input script ended\n$");
}

TEST(HeadlessClock, ReadingTheClockInALoopMovesItOn) {
  Recorder r;
  auto b = r.make("");
  std::uint64_t start = b->now_us();
  // Starts at 1 because the read that set start counts too. The read that sees the new time ends
  // the loop without being added.
  int reads = 1;
  while (b->now_us() == start) ++reads;
  EXPECT_EQ(reads, HeadlessBackend::spin_reads - 1) << "the last of them sees the clock move";
  EXPECT_EQ(b->now_us(), start + HeadlessBackend::tick_us);
  // Waiting until the present moment moves nothing but clears the count, so the next spin_reads -
  // 1 reads all give the same time. That time is tick_us alone, as start was 0.
  b->wait(b->now_us());  // a wait starts the count again
  for (int i = 0; i < HeadlessBackend::spin_reads - 1; ++i) EXPECT_EQ(b->now_us(), HeadlessBackend::tick_us);
}

TEST(HeadlessClock, WaitingForeverWithoutInputEnds) {
  // With no script, no event can ever end a wait without a deadline, so the run exits with 75
  // instead of hanging.
  EXPECT_EXIT(make_headless_backend(nullptr)->wait(UINT64_MAX), ::testing::ExitedWithCode(75),
              "orvale: input script ended");
  Recorder r;
  auto b = r.make("key a");
  EXPECT_EXIT(
      {
        b->wait(UINT64_MAX);  // runs the key
        b->wait(UINT64_MAX);
      },
      ::testing::ExitedWithCode(75), "orvale: input script ended");
}

// The sink sees every tick once and in order, at the tick's own time, before
// a script command due then, however the clock gets there; and it, not the
// used-up script, decides when the run ends.
TEST(HeadlessClock, TickSinkSeesEveryTickAsTheClockReachesIt) {
  Recorder r;
  auto b = r.make("at 5000\nsnapshot five.png\n");
  std::vector<std::uint32_t> ticks;
  // Reading the clock here would move it on: the log tells the time instead.
  b->set_tick_sink([&](std::uint32_t tick) { ticks.push_back(tick); });
  // Installing the sink reports the current tick, 0, at once, without waiting for the clock to
  // move.
  EXPECT_EQ(ticks, std::vector<std::uint32_t>{0});
  b->wait(200'000);  // ticks 1..3 (the 4th begins at 219 781 us)
  EXPECT_EQ(ticks.size(), 4u);
  b->wait(UINT64_MAX);  // to the snapshot: tick 91 begins at exactly 5 s
  // Ticks come at 18.2 a second: 5 000 000 * 182 / 10 000 000 = 91, and counting tick 0 makes 92
  // calls.
  EXPECT_EQ(ticks.size(), 92u) << "tick 91 came before the snapshot at its time";
  EXPECT_EQ(b->now_us(), 5'000'000u);
  EXPECT_EQ(r.log, std::vector<std::string>{"5000: @5000 snapshot five.png"});
  std::uint64_t t;
  while ((t = b->now_us()) < 5'100'000) {
  }  // the clock read in a loop moves on too
  EXPECT_EQ(ticks.back(), t * 182 / 10'000'000);
  // Twice the idle limit would have ended the run without a sink. With one installed the wait
  // completes and delivers all the ticks in between.
  b->wait(t + 2 * HeadlessBackend::idle_limit_us);  // no end of script
  EXPECT_EQ(ticks.back(), (t + 2 * HeadlessBackend::idle_limit_us) * 182 / 10'000'000);
  // Each tick equals its index, which rules out gaps, repeats and wrong order in one check.
  for (std::size_t i = 0; i < ticks.size(); ++i) ASSERT_EQ(ticks[i], i);
}

TEST(HeadlessBackendFile, UnreadableOrBadScriptEndsWithTwo) {
  // mkdtemp() writes the final name over the six X's, so this has to be a writable array, not a
  // pointer to a literal.
  char dir[] = "/tmp/orvale-headless-test-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/script";
  std::FILE* f = std::fopen(path.c_str(), "w");
  // The first line is valid, so the reported number shows that lines are counted from 1 and that
  // reading went past it.
  std::fputs("at 100\njump 5\n", f);
  std::fclose(f);
  EXPECT_EXIT(make_headless_backend(path.c_str()), ::testing::ExitedWithCode(2),
              "orvale: script line 2: unknown command 'jump'");
  EXPECT_EXIT(make_headless_backend((std::string(dir) + "/none").c_str()), ::testing::ExitedWithCode(2),
              "orvale: cannot read the input script .*/none: No such file");
  ::unlink(path.c_str());
  ::rmdir(dir);
}

TEST(HeadlessBackendBox, MessageBoxGoesToStandardError) {
  HeadlessBackend b({});
  ::testing::internal::CaptureStderr();
  // Nobody is there to answer, so the call prints title and text and returns IDOK at once. The
  // icon leaves no trace in the output.
  int result = b.message_box("Brackwen", "Enter new password", MB_ICONHAND);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Brackwen: Enter new password\n");
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(b.headless());
}

}  // namespace
}  // namespace plat
