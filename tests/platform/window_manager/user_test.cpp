// The window manager and the input drivers, on a fake backend whose clock
// moves only when the program waits.
#include "platform/user.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/window_manager/input.h"

using namespace plat;

namespace {

// Drives the window manager and the input calls through their public functions, on a backend that
// keeps time in a variable and records what it is told. The fixture installs a new backend and a
// 32 by 24 display for each test. Input comes from direct input_ calls, or from events scheduled
// with at(), which pump() runs once the clock has reached them. The class procedure logs its
// messages in a shared vector, so tests can check both what the queue handed out and what the
// window received. Tear-down destroys the windows and empties the queue before the next test.
class FakeBackend : public Backend {
 public:
  struct Event {
    std::uint64_t due_us;
    std::function<void()> act;
  };

  std::uint64_t now_us() override { return now; }
  void pump() override {
    ++pumps;
    while (!events.empty() && events.front().due_us <= now) {
      // Taken out of the list before it runs, because its action may call at() and shift the
      // vector. An event that an action adds for the present time still runs in this loop.
      Event e = events.front();
      events.erase(events.begin());
      e.act();
    }
  }
  // Moves the clock to the deadline or to the next event, whichever is earlier, and leaves running
  // that event to the next pump(). With a deadline at 40,000 and an event at 10,000 it stops at
  // 10,000.
  void wait(std::uint64_t until_us) override {
    ++waits;
    const std::uint64_t next = events.empty() ? UINT64_MAX : events.front().due_us;
    const std::uint64_t to = std::min(until_us, next);
    // Neither a deadline nor an event: a real backend would block here for good. The test is
    // failed, and the quit message gives a blocked get_message() something to return with.
    if (to == UINT64_MAX) {
      ADD_FAILURE() << "waits for ever with no input to come";
      post_quit_message(99);
      return;
    }
    // A deadline already in the past must not turn the clock back.
    now = std::max(now, to);
  }
  void present() override { ++presents; }
  void beep() override { ++beeps; }
  void set_cursor_visible(bool visible) override { cursor_visible.push_back(visible); }
  void set_topmost(bool on) override { topmost.push_back(on); }
  int message_box(const char* caption, const char* text, unsigned) override {
    boxes.push_back(std::string(caption) + ": " + text);
    return IDOK;
  }
  bool headless() const override { return true; }

  // Events are kept in the order of their times.
  void at(std::uint64_t due_us, std::function<void()> act) {
    // Goes behind events with the same time, so those run in the order they were added.
    auto it = events.begin();
    while (it != events.end() && it->due_us <= due_us) ++it;
    events.insert(it, Event{due_us, std::move(act)});
  }

  // In microseconds. Tests may also set it directly, to give messages a known time.
  std::uint64_t now = 0;
  std::vector<Event> events;
  int pumps = 0, waits = 0, presents = 0, beeps = 0;
  std::vector<bool> cursor_visible, topmost;
  std::vector<std::string> boxes;
};

struct Seen {
  Hwnd hwnd;
  std::uint16_t message;
  std::uint16_t wparam;
  std::int32_t lparam;
};
std::vector<Seen> seen;  // what the class procedure received
// Answer of class_proc to WM_CREATE: 0 lets the window be made, -1 refuses it. SetUp puts back 0,
// so a refusal does not reach the next test.
std::int32_t create_answer = 0;

std::int32_t class_proc(Hwnd h, std::uint16_t m, std::uint16_t w, std::int32_t l) {
  // Logged before it is handled, so a refused WM_CREATE shows up too. Everything else goes on to
  // the default procedure, which is what paints, closes and destroys in these tests.
  seen.push_back({h, m, w, l});
  if (m == WM_CREATE) return create_answer;
  return def_window_proc(h, m, w, l);
}

// A framework-like subclass: swallows the screen-save and close commands,
// posts the quit message on WM_DESTROY and passes that on.
WndProc previous = nullptr;
// Needs previous to hold what set_window_proc() returned before a message arrives. The two
// swallowed commands return early, so class_proc neither logs them nor lets the default procedure
// act on them.
std::int32_t subclass(Hwnd h, std::uint16_t m, std::uint16_t w, std::int32_t l) {
  if (m == WM_SYSCOMMAND && (w == SC_SCREENSAVE || w == SC_CLOSE)) return 0;
  if (m == WM_DESTROY) post_quit_message(0);
  return call_window_proc(previous, h, m, w, l);
}

// Looks through everything logged since the last seen.clear(); it says nothing of how often or in
// what order a message came. Tests clear the log first when messages from creating or showing the
// window would confuse the answer.
bool seen_message(Hwnd h, std::uint16_t m) {
  for (const Seen& s : seen)
    if (s.hwnd == h && s.message == m) return true;
  return false;
}

// Not zero, so that the test class belongs to an instance and a lookup under instance 0 does not
// find it.
constexpr Hinstance instance = 7;
constexpr const char* test_class = "TestWinClass";

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakeBackend>();
    // The plain pointer is taken before ownership moves to set_backend(); it serves the tests for
    // reading the counters and scheduling events.
    backend_ = fake.get();
    set_backend(std::move(fake));
    // Width, height and bits per pixel. Many expected values below, such as the cursor limits of
    // 31 and 23, follow from this size.
    display().reset(DisplaySpec{32, 24, 24});
    WndClass cls;
    cls.proc = class_proc;
    cls.wnd_extra = 4;
    cls.instance = instance;
    cls.background = Hbrush(get_stock_object(WHITE_BRUSH));
    cls.class_name = test_class;
    register_class(cls);  // once a run; later calls find it there
    seen.clear();
    create_answer = 0;
  }

  void TearDown() override {
    // Windows go before the queue is emptied, so that messages posted by their destruction are
    // taken as well. A window the test has already destroyed merely makes destroy_window() answer
    // false.
    for (Hwnd h : made_) destroy_window(h);
    input_activate(false);  // forget held keys
    Msg m;
    // Ends only if no invalid window is left: removing a WM_PAINT does not stop it from being
    // reported, so with a live unpainted window this would go round for ever.
    while (peek_message(&m, 0, 0, 0, PM_REMOVE)) {
    }
    // Tests may change the cursor, and TopMostCursorAndBeepReachTheBackend expects to start with
    // the arrow.
    set_cursor(load_cursor(0, IDC_ARROW));
  }

  // Makes a window of the test class and remembers it for TearDown; a refused creation gives 0 and
  // is not remembered. By default the window is shown, which makes it active and leaves it
  // invalid, so tests that want an idle window validate it afterwards.
  Hwnd make(int x, int y, int w, int h, bool shown = true, std::uint32_t style = WS_POPUP) {
    Hwnd hwnd = create_window_ex(0, test_class, "title", style, x, y, w, h, 0, 0, instance, nullptr);
    if (hwnd) made_.push_back(hwnd);
    if (hwnd && shown) show_window(hwnd, SW_SHOW);
    return hwnd;
  }

  // Takes every waiting message, paints aside, translating and dispatching
  // each as the program's loop does; returns what was taken.
  std::vector<Msg> drain() {
    std::vector<Msg> out;
    Msg m;
    // A paint is reported after everything else, so meeting one means that no other message waits.
    // Translating before dispatching lets the character made from a key be collected by a later
    // turn of this same loop.
    while (peek_message(&m, 0, 0, 0, PM_REMOVE) && m.message != WM_PAINT) {
      out.push_back(m);
      translate_message(m);
      dispatch_message(m);
    }
    return out;
  }

  FakeBackend* backend_ = nullptr;
  std::vector<Hwnd> made_;
};

// A paint behaves as a state of the window, not as an entry in the queue: it is reported while the
// window is invalid and nothing posted waits. That is why WM_USER comes out first although the
// window was shown, and so invalid, before it was posted.
TEST_F(UserTest, PaintIsReportedOnlyWhenNothingElseWaits) {
  Hwnd h = make(0, 0, 32, 24);
  ASSERT_NE(h, 0u);
  post_message(h, WM_USER, 1, 2);
  Msg m;
  ASSERT_TRUE(peek_message(&m, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(get_message(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.wparam, 1);
  EXPECT_EQ(m.lparam, 2);

  // The paint stays reported, removed or not, until the window is painted.
  for (unsigned remove : {PM_REMOVE, PM_REMOVE, PM_NOREMOVE}) {
    ASSERT_TRUE(peek_message(&m, 0, 0, 0, remove));
    EXPECT_EQ(m.message, WM_PAINT);
    EXPECT_EQ(m.hwnd, h);
  }
  EXPECT_FALSE(peek_message(&m, 0, WM_USER, WM_USER + 10, PM_NOREMOVE)) << "paint is outside the range";
  PaintStruct ps;
  // Painting is what validates the window; taking the message three times above did not.
  begin_paint(h, &ps);
  end_paint(h, &ps);
  EXPECT_FALSE(peek_message(&m, 0, 0, 0, PM_NOREMOVE));

  // A message posted while the window is invalid still comes first.
  invalidate_rect(h, nullptr, false);
  post_message(h, WM_USER + 1, 0, 0);
  ASSERT_TRUE(peek_message(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 1);
  ASSERT_TRUE(peek_message(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
}

TEST_F(UserTest, FilteredPeekSeesOnlyItsWindowAndTheQuitMessage) {
  Hwnd a = make(0, 0, 10, 10);
  Hwnd b = make(10, 0, 10, 10);
  // Without this both windows would have a paint to report, and the peeks below would not depend
  // on the posted message alone.
  for (Hwnd h : {a, b}) validate_rect(h, nullptr);
  post_message(b, WM_USER, 0, 0);
  Msg m;
  EXPECT_FALSE(peek_message(&m, a, 0, 0, PM_REMOVE));
  ASSERT_TRUE(peek_message(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.hwnd, b);
  ASSERT_TRUE(peek_message(&m, 0, 0, 0, PM_REMOVE)) << "a peek without removing left it queued";
  EXPECT_EQ(m.message, WM_USER);

  invalidate_rect(a, nullptr, false);
  EXPECT_FALSE(peek_message(&m, b, 0, 0, PM_NOREMOVE)) << "a's paint is not b's";
  ASSERT_TRUE(peek_message(&m, a, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_PAINT);

  post_quit_message(3);
  // The quit message belongs to no window, so a filter on b lets it through. It was only looked at
  // here, and get_message() finds it again.
  ASSERT_TRUE(peek_message(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  // False stands for WM_QUIT, yet the message is still filled in, which is how the exit code 3 can
  // be read.
  EXPECT_FALSE(get_message(&m, 0, 0, 0));
  EXPECT_EQ(m.wparam, 3);
}

TEST_F(UserTest, BeginPaintErasesWithTheClassBrushOnlyWhenAsked) {
  Hwnd h = make(4, 2, 8, 6);  // shown: invalid, to be erased
  Msg m;
  ASSERT_TRUE(get_message(&m, h, 0, 0));
  ASSERT_EQ(m.message, WM_PAINT);
  dispatch_message(m);  // the default procedure paints
  EXPECT_TRUE(seen_message(h, WM_ERASEBKGND));
  const std::uint32_t* px = display().rgb_pixels();
  // Rows follow one another at the display's width: at(11, 7) reads px[7 * 32 + 11], element 235.
  // The window at (4, 2) of size 8 by 6 covers columns 4 to 11 and rows 2 to 7, so this is its
  // last pixel.
  auto at = [&](int x, int y) { return px[y * display().width() + x]; };
  EXPECT_EQ(at(4, 2), 0xFFFFFFu);
  EXPECT_EQ(at(11, 7), 0xFFFFFFu);
  EXPECT_NE(at(12, 7), 0xFFFFFFu) << "right of the window";
  EXPECT_NE(at(3, 2), 0xFFFFFFu) << "left of the window";
  EXPECT_NE(at(4, 8), 0xFFFFFFu) << "below the window";

  seen.clear();
  // The last argument asks for no erasing. begin_paint() must then send no WM_ERASEBKGND, and it
  // reports that in ps.erase.
  invalidate_rect(h, nullptr, false);
  PaintStruct ps;
  EXPECT_NE(begin_paint(h, &ps), 0u);
  EXPECT_FALSE(ps.erase);
  end_paint(h, &ps);
  EXPECT_FALSE(seen_message(h, WM_ERASEBKGND));
}

TEST_F(UserTest, UpdateWindowPaintsAtOnceAndOnlyAnInvalidWindow) {
  Hwnd h = make(0, 0, 8, 8);
  // Reaches the procedure directly, with no message loop running. The default procedure paints and
  // so validates the window, which is why the second call has nothing to do.
  update_window(h);
  EXPECT_TRUE(seen_message(h, WM_PAINT));
  Msg m;
  EXPECT_FALSE(peek_message(&m, 0, 0, 0, PM_NOREMOVE));
  seen.clear();
  update_window(h);
  EXPECT_FALSE(seen_message(h, WM_PAINT));
}

TEST_F(UserTest, DestroyPostsQuitThroughTheSubclassAndReachesThePreviousProcedure) {
  Hwnd h = make(0, 0, 8, 8);
  // The return value is the procedure that was replaced, and subclass passes messages on to it.
  previous = set_window_proc(h, subclass);
  EXPECT_EQ(previous, &class_proc);
  EXPECT_EQ(get_window_proc(h), &subclass);
  // Posted before the window dies to show that its messages are dropped. If this one stayed
  // queued, get_message() below would return true with it instead of meeting the quit message.
  post_message(h, WM_USER, 0, 0);

  EXPECT_TRUE(destroy_window(h));
  EXPECT_TRUE(seen_message(h, WM_DESTROY)) << "the previous procedure sees WM_DESTROY";
  EXPECT_FALSE(is_window(h));
  EXPECT_FALSE(destroy_window(h));
  Msg m;
  EXPECT_FALSE(get_message(&m, 0, 0, 0)) << "the dead window's message went with it";
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wparam, 0);
}

TEST_F(UserTest, SystemCommands) {
  // Without the subclass SC_CLOSE leads through WM_CLOSE to WM_DESTROY, while the other two
  // commands leave the window alone. With the subclass SC_CLOSE is swallowed as well, so the
  // window survives every command.
  struct Case {
    std::uint16_t command;
    bool subclassed;
    bool survives;
  } cases[] = {
      {SC_CLOSE, false, false}, {SC_SCREENSAVE, false, true}, {SC_TASKLIST, false, true},
      {SC_CLOSE, true, true},   {SC_SCREENSAVE, true, true},
  };
  for (const Case& c : cases) {
    Hwnd h = make(0, 0, 8, 8);
    if (c.subclassed) previous = set_window_proc(h, subclass);
    seen.clear();
    post_message(h, WM_SYSCOMMAND, c.command, 0);
    drain();
    EXPECT_EQ(is_window(h), c.survives) << std::hex << c.command << " subclassed " << c.subclassed;
    EXPECT_EQ(seen_message(h, WM_CLOSE), !c.survives);
    if (!c.survives) {
      EXPECT_TRUE(seen_message(h, WM_DESTROY));
    }
    destroy_window(h);
    drain();
    Msg m;
    // Destroying a subclassed window posts a quit message. Left in the queue, it would be taken by
    // the next case.
    while (peek_message(&m, 0, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
}

TEST_F(UserTest, CloseRequestAndAltF4ArriveAsSystemClose) {
  Hwnd h = make(0, 0, 8, 8);
  // Takes the same road as the user's command: a WM_SYSCOMMAND is queued, and the window goes only
  // when drain() dispatches it.
  input_close_request();
  drain();
  EXPECT_FALSE(is_window(h));

  Hwnd g = make(0, 0, 8, 8);
  input_key(VK_MENU, true, 0);
  // VK_F1 + 3 is F4, the function keys having consecutive codes. Alt is still held from the line
  // before and is forgotten in TearDown.
  input_key(VK_F1 + 3, true, 0);
  drain();
  EXPECT_FALSE(is_window(g));
}

// Turns messages into one line of names and hexadecimal wparams, so that a whole sequence is
// compared at once: pressing F gives "down 46, char 66". An unlisted message prints as "other" and
// so makes the comparison fail instead of passing unseen.
std::string describe(const std::vector<Msg>& msgs) {
  std::string out;
  // The longest entry, ", syscommand FFFF" with a four-digit wparam, takes 18 bytes with its
  // terminator.
  char buf[32];
  for (const Msg& m : msgs) {
    const char* name = m.message == WM_KEYDOWN      ? "down"
                       : m.message == WM_KEYUP      ? "up"
                       : m.message == WM_CHAR       ? "char"
                       : m.message == WM_DEADCHAR   ? "dead"
                       : m.message == WM_SYSKEYDOWN ? "sysdown"
                       : m.message == WM_SYSKEYUP   ? "sysup"
                       : m.message == WM_SYSCHAR    ? "syschar"
                       : m.message == WM_SYSCOMMAND ? "syscommand"
                                                    : "other";
    std::snprintf(buf, sizeof buf, "%s%s %X", out.empty() ? "" : ", ", name, m.wparam);
    out += buf;
  }
  return out;
}

// Checks which messages a key gives and which character follows it. With no character from the
// backend, Q gives 71 (q), or 51 (Q) under shift. Ctrl+C gives 3, the low five bits of 43 hex, not
// the letter. Alt turns the messages into their system forms.
TEST_F(UserTest, KeysTranslateAsTheOldKeyboardDid) {
  struct Key {
    std::uint16_t vk;
    bool down;
    // What the backend says the key types, or 0 if it names nothing. The dead_key flag makes it a
    // WM_DEADCHAR, with the flag itself absent from wparam. U+1002B does not fit 16 bits and
    // becomes FFFD; merely cut, it would be 2B, a plus sign.
    char32_t ch;
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;
    const char* expected;
  } cases[] = {
      {"letter", {{'F', true, 'f'}, {'F', false, 0}}, "down 46, char 66, up 46"},
      {"letter without a character from the backend", {{'Q', true, 0}}, "down 51, char 71"},
      {"shifted letter", {{VK_SHIFT, true, 0}, {'Q', true, 0}}, "down 10, down 51, char 51"},
      {"space", {{VK_SPACE, true, 0}}, "down 20, char 20"},
      {"esc", {{VK_ESCAPE, true, 0}}, "down 1B, char 1B"},
      {"enter", {{VK_RETURN, true, 0}}, "down D, char D"},
      {"tab", {{VK_TAB, true, 0}}, "down 9, char 9"},
      {"backspace", {{VK_BACK, true, 0}}, "down 8, char 8"},
      {"shift alone", {{VK_SHIFT, true, 0}, {VK_SHIFT, false, 0}}, "down 10, up 10"},
      {"arrow and page up", {{VK_LEFT, true, 0}, {VK_PRIOR, true, 0}}, "down 25, down 21"},
      {"F1 and F5", {{VK_F1, true, 0}, {VK_F5, true, 0}}, "down 70, down 74"},
      {"F10 is a system key", {{VK_F10, true, 0}, {VK_F10, false, 0}}, "sysdown 79, sysup 79"},
      {"alt alone", {{VK_MENU, true, 0}, {VK_MENU, false, 0}}, "sysdown 12, sysup 12"},
      {"alt+x",
       {{VK_MENU, true, 0}, {'X', true, 'x'}, {'X', false, 0}},
       "sysdown 12, sysdown 58, syschar 78, sysup 58"},
      {"ctrl+c",
       {{VK_CONTROL, true, 0}, {'C', true, 'c'}, {'C', false, 0}},
       "down 11, down 43, char 3, up 43"},
      {"ctrl alone", {{VK_CONTROL, true, 0}}, "down 11"},
      {"dead key", {{VK_OEM_OTHER, true, U'^' | dead_key}}, "down DF, dead 5E"},
      {"character beyond 16 bits", {{VK_OEM_OTHER, true, U'\U0001002B'}}, "down DF, char FFFD"},
      {"two presses keep their order",
       {{'A', true, 'a'}, {'B', true, 'b'}},
       "down 41, char 61, down 42, char 62"},
  };
  for (const Case& c : cases) {
    Hwnd h = make(0, 0, 8, 8);
    drain();
    // All keys of a case are queued before the first is translated. A character must therefore go
    // in ahead of keys already waiting: with A and B pressed, 61 has to come out before "down 42".
    for (const Key& k : c.keys) input_key(k.vk, k.down, k.ch);
    EXPECT_EQ(describe(drain()), c.expected) << c.what;
    input_activate(false);  // release whatever the case held
    destroy_window(h);
  }
}

// The low word of lparam is the repeat count, bit 29 says alt is held, bit 30 that the key was
// down before, and bit 31 that it is released. The eight messages are down, char, down, char, up
// for A, then alt, B and the system character of B.
TEST_F(UserTest, KeyMessagesCarryTheOldLparam) {
  Hwnd h = make(0, 0, 8, 8);
  drain();
  input_key('A', true, 'a');
  input_key('A', true, 'a');  // auto-repeat
  input_key('A', false, 0);
  input_key(VK_MENU, true, 0);
  input_key('B', true, 'b');
  auto msgs = drain();
  ASSERT_EQ(msgs.size(), 8u) << describe(msgs);
  EXPECT_EQ(msgs[0].lparam, 1);
  EXPECT_EQ(msgs[1].lparam & 0xFFFF, 1) << "a character repeats the key's lparam";
  EXPECT_EQ(msgs[2].lparam, 1 | 1 << 30) << "repeat: was down before";
  // Compared as unsigned, since bit 31 makes the signed value negative.
  EXPECT_EQ(std::uint32_t(msgs[4].lparam), 1u | 1u << 30 | 1u << 31) << "release";
  EXPECT_EQ(msgs[6].lparam & (1 << 29), 1 << 29) << "alt held";
  for (const Msg& m : msgs) EXPECT_EQ(m.hwnd, h);
}

TEST_F(UserTest, LosingTheFocusForgetsHeldKeys) {
  make(0, 0, 8, 8);
  drain();
  input_key(VK_MENU, true, 0);  // alt+tab away: the release goes elsewhere
  // If alt were still thought held, X would come out as "sysdown 58, syschar 78".
  input_activate(false);
  input_activate(true);
  input_key('X', true, 'x');
  auto msgs = drain();
  ASSERT_GE(msgs.size(), 2u);
  // Only the last two messages are compared, because the alt press made before the focus was lost
  // is in the list too.
  EXPECT_EQ(describe(std::vector<Msg>(msgs.end() - 2, msgs.end())), "down 58, char 78");
}

TEST_F(UserTest, MouseMessagesInClientCoordinatesEveryMoveKept) {
  // Message times are in milliseconds, so this clock of 5,000,000 microseconds gives 5000.
  backend_->now = 5'000'000;
  Hwnd h = make(4, 2, 20, 20);
  drain();
  input_mouse_move(10, 10);
  input_mouse_move(11, 10);
  // The same place again: it still yields a message of its own, which makes three moves, not two.
  input_mouse_move(11, 10);
  input_mouse_button(Button::left, true);
  input_mouse_button(Button::left, false);
  input_mouse_move(500, -7);  // off the screen: kept on it, and so off the window
  Msg m;
  std::vector<Msg> msgs;
  while (peek_message(&m, 0, 0, 0, PM_REMOVE) && m.message != WM_PAINT) msgs.push_back(m);
  // Three moves, a press and a release. The last move ends at (31, 0), outside a window that
  // covers columns 4 to 23 and rows 2 to 21, so no window gets it.
  ASSERT_EQ(msgs.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(msgs[i].message, WM_MOUSEMOVE);
  // Screen position (10, 10) less the window's corner (4, 2).
  EXPECT_EQ(msgs[0].lparam, make_long(6, 8));
  EXPECT_EQ(msgs[1].lparam, make_long(7, 8));
  EXPECT_EQ(msgs[0].time, 5000u);
  EXPECT_EQ(msgs[0].pt.x, 10);
  EXPECT_EQ(msgs[0].hwnd, h);
  EXPECT_EQ(msgs[3].message, WM_LBUTTONDOWN);
  // The button state after the event: the left button is down after the press, and nothing is
  // after the release.
  EXPECT_EQ(msgs[3].wparam, MK_LBUTTON);
  EXPECT_EQ(msgs[3].lparam, make_long(7, 8));
  EXPECT_EQ(msgs[4].message, WM_LBUTTONUP);
  EXPECT_EQ(msgs[4].wparam, 0);
  Point p;
  ASSERT_TRUE(get_cursor_pos(&p));
  // 500 is held to the last column, 31, and -7 to the first row. The position follows even a move
  // that no window received.
  EXPECT_EQ(p.x, 31);
  EXPECT_EQ(p.y, 0);
  set_cursor_pos(3, 4);
  ASSERT_TRUE(get_cursor_pos(&p));
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
}

// Moves that arrive in one burst are seen one by one: the saver compares the
// cursor with its last position at each move.
TEST_F(UserTest, CursorPositionFollowsTheMouseMessagesTaken) {
  make(0, 0, 32, 24);
  drain();
  set_cursor_pos(5, 5);
  input_mouse_move(10, 10);
  input_mouse_move(20, 20);
  input_mouse_button(Button::left, true);
  auto cursor = [] {
    Point p;
    get_cursor_pos(&p);
    return std::pair(int(p.x), int(p.y));
  };
  // Three inputs are waiting, yet the cursor has not moved: the position changes as messages are
  // taken from the queue, not as input arrives.
  EXPECT_EQ(cursor(), std::pair(5, 5));
  Msg m;
  const std::pair<int, int> after[] = {{10, 10}, {20, 20}, {20, 20}};
  for (const auto& expected : after) {
    ASSERT_TRUE(peek_message(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(cursor(), expected) << "after message " << std::hex << m.message;
  }
  EXPECT_EQ(m.message, WM_LBUTTONDOWN);
  EXPECT_EQ(m.lparam, make_long(20, 20)) << "a button is where the last move went";
}

// A pointer whose place is learnt late gets there in moves no window takes
// for a jump, wherever it starts and ends, and the last one is where it is.
TEST_F(UserTest, CursorFoundLateArrivesInSmallMoves) {
  make(0, 0, 32, 24);
  drain();
  set_cursor_pos(16, 12);
  struct Case {
    int x, y;          // where the pointer turns out to be
    int end_x, end_y;  // kept on the screen
    bool moves;        // false: it was there already
  };
  // Each case starts where the one before it ended. The first goes from (16, 12) to (0, 0), at
  // least four moves; the third asks for the place already reached and sends none; (-40, 90) is
  // held to (0, 23).
  const Case cases[] = {
      {0, 0, 0, 0, true}, {31, 23, 31, 23, true}, {31, 23, 31, 23, false}, {-40, 90, 0, 23, true}, {2, 22, 2, 22, true},
  };
  for (const Case& c : cases) {
    Point was;
    get_cursor_pos(&was);
    // True even when no move is needed: it says that the place was accepted, not that the pointer
    // moved.
    EXPECT_TRUE(input_cursor_found(c.x, c.y));
    Msg m;
    int moves = 0;
    while (peek_message(&m, 0, 0, 0, PM_REMOVE) && m.message != WM_PAINT) {
      ASSERT_EQ(m.message, WM_MOUSEMOVE);
      Point now;
      get_cursor_pos(&now);
      EXPECT_LE(std::abs(now.x - was.x), 4) << "towards " << c.x << "," << c.y;
      EXPECT_LE(std::abs(now.y - was.y), 4) << "towards " << c.x << "," << c.y;
      // Steps are measured from one move to the next, so the limit of 4 holds for each move and
      // not for the whole way.
      was = now;
      ++moves;
    }
    EXPECT_EQ(std::pair(int(was.x), int(was.y)), std::pair(c.end_x, c.end_y));
    EXPECT_EQ(moves > 0, c.moves) << "towards " << c.x << "," << c.y;
  }
}

// Found before the program shows a window, the pointer stays where it was
// thought to be: a saver shown a moment later would otherwise see the whole
// way at its first move and take it for a jump.
TEST_F(UserTest, CursorFoundBeforeAnyWindowIsLeftUnknown) {
  // Created but not shown: a hidden window does not count as one the pointer could be reported to.
  const Hwnd h = make(0, 0, 32, 24, false);
  set_cursor_pos(16, 12);
  auto cursor = [] {
    Point p;
    get_cursor_pos(&p);
    return std::pair(int(p.x), int(p.y));
  };
  EXPECT_FALSE(input_cursor_found(2, 2));
  EXPECT_EQ(cursor(), std::pair(16, 12));
  EXPECT_TRUE(drain().empty());

  show_window(h, SW_SHOW);
  EXPECT_TRUE(input_cursor_found(2, 2));
  const std::vector<Msg> moves = drain();
  // From (16, 12) to (2, 2) is 14 columns and 10 rows. The longer way decides: 14 at 4 a move
  // needs four moves.
  EXPECT_EQ(moves.size(), 4u) << "14 pixels, 4 at most a move";
  EXPECT_EQ(cursor(), std::pair(2, 2));
}

// The screen may change size under the windows, but not under a window that
// covers only part of it (a dialog keeps the old screen's pixels beneath).
TEST_F(UserTest, ScreenSizeChangesOnlyUnderWindowsThatCoverIt) {
  // One pixel larger than the 32 by 24 screen both ways, so it covers the screen completely.
  const Hwnd whole = make(0, 0, 33, 25);
  drain();
  // Copied before the change, because the new size must leave the system palette as it was and the
  // display's own table cannot serve for both sides of the comparison.
  const std::vector<PaletteEntry> palette(display().system_palette(),
                                          display().system_palette() + display().system_palette_count());
  seen.clear();
  EXPECT_TRUE(input_screen_size(48, 20));
  EXPECT_EQ(display().width(), 48);
  EXPECT_EQ(display().height(), 20);
  EXPECT_EQ(display().bits(), 24);
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), display().system_palette(),
                         [](const PaletteEntry& a, const PaletteEntry& b) {
                           return a.red == b.red && a.green == b.green && a.blue == b.blue;
                         }));
  drain();
  ASSERT_TRUE(seen_message(whole, WM_DISPLAYCHANGE));
  // Any further copy of the message must carry the new size too, width in the low word and height
  // in the high word.
  for (const Seen& s : seen) {
    if (s.message == WM_DISPLAYCHANGE) {
      EXPECT_EQ(s.lparam, make_long(48, 20));
    }
  }

  // As the saver does: it covers the new screen.
  set_window_pos(whole, 0, 0, 0, 49, 21, SWP_NOZORDER);
  const Hwnd part = make(4, 4, 10, 10);
  drain();
  seen.clear();
  // Refused because of the 10 by 10 window, even though another one covers the screen. A refusal
  // changes nothing: the width stays 48 and no window is told.
  EXPECT_FALSE(input_screen_size(64, 48));
  EXPECT_EQ(display().width(), 48);
  drain();
  EXPECT_FALSE(seen_message(whole, WM_DISPLAYCHANGE));
  show_window(part, SW_HIDE);
  // Hidden windows do not count. Covering is judged against the present 48 by 20 screen, not the
  // new one: the remaining window is 49 by 21 and need not cover 64 by 48.
  EXPECT_TRUE(input_screen_size(64, 48));
  EXPECT_EQ(display().width(), 64);
}

TEST_F(UserTest, DisabledWindowGetsNoInput) {
  Hwnd h = make(0, 0, 32, 24);
  drain();
  seen.clear();
  // The answer is whether the window was disabled before, hence false here and true when it is
  // enabled again.
  EXPECT_FALSE(enable_window(h, false));
  EXPECT_TRUE(seen_message(h, WM_ENABLE));
  EXPECT_FALSE(is_window_enabled(h));
  input_key('A', true, 'a');
  input_mouse_move(1, 1);
  input_mouse_button(Button::right, true);
  // Input for a disabled window is dropped, not kept. After enabling, exactly two messages come,
  // the new key and its character, and nothing from before.
  EXPECT_TRUE(drain().empty());
  EXPECT_TRUE(enable_window(h, true)) << "answers that it was disabled";
  input_key('A', true, 'a');
  EXPECT_EQ(drain().size(), 2u);
}

TEST_F(UserTest, ShowingActivates) {
  Hwnd h = make(0, 0, 8, 8);
  EXPECT_EQ(get_active_window(), h);
  EXPECT_EQ(get_focus(), h);
  // No message loop has run, so these can only have been sent straight to the procedure while the
  // window was being shown.
  EXPECT_TRUE(seen_message(h, WM_ACTIVATEAPP));
  EXPECT_TRUE(seen_message(h, WM_ACTIVATE));
  EXPECT_TRUE(seen_message(h, WM_SETFOCUS));
  destroy_window(h);
  EXPECT_EQ(get_active_window(), 0u);
  EXPECT_EQ(get_focus(), 0u);
}

TEST_F(UserTest, WaitsBlockInTheBackendUntilTimeOrMessage) {
  Hwnd h = make(0, 0, 8, 8);
  validate_rect(h, nullptr);
  backend_->waits = 0;

  // Nothing comes: the wait runs to the tick in one block.
  EXPECT_FALSE(wait_message_until_tick(h, 20));
  EXPECT_EQ(clock_ticks(), 20u);
  // There are 18.2 ticks a second, so tick 20 begins at 200,000,000 / 182 microseconds, rounded up
  // to 1,098,902. One microsecond less would still be tick 19.
  EXPECT_EQ(backend_->now, (20ull * 10'000'000 + 181) / 182);
  EXPECT_EQ(backend_->waits, 1);

  // A key on the way ends it early.
  const std::uint64_t start = backend_->now;
  // Tick 40 is more than a second away, so the clock standing at start + 10,000 proves that the
  // key ended the wait.
  backend_->at(start + 10'000, [] { input_key('A', true, 'a'); });
  EXPECT_TRUE(wait_message_until_tick(h, 40));
  EXPECT_EQ(backend_->now, start + 10'000);
  drain();

  // A message for another window does not end it; a paint of its own does,
  // without waiting.
  EXPECT_FALSE(wait_message_for(h, 30'000)) << "nothing waits";
  // The wait of 30,000 began at start + 10,000, where the key had stopped the clock.
  EXPECT_EQ(backend_->now, start + 40'000);
  Hwnd other = make(10, 10, 4, 4);
  validate_rect(other, nullptr);
  post_message(other, WM_USER, 0, 0);
  // The message posted to the other window stays queued, but this wait looks at h alone and so
  // runs its full time.
  EXPECT_FALSE(wait_message_for(h, 1000));
  invalidate_rect(h, nullptr, false);
  backend_->waits = 0;
  EXPECT_TRUE(wait_message_for(h, 1'000'000));
  EXPECT_TRUE(wait_message_until_tick(h, 1000));
  EXPECT_EQ(backend_->waits, 0);
  validate_rect(h, nullptr);
  // The clock is past tick 1 by now, so the call returns at once, without a trip to the backend.
  EXPECT_FALSE(wait_message_until_tick(h, 1)) << "a tick that has passed";
  EXPECT_EQ(backend_->waits, 0);
}

TEST_F(UserTest, GetMessageBlocksUntilInputArrives) {
  Hwnd h = make(0, 0, 8, 8);
  validate_rect(h, nullptr);
  drain();
  backend_->waits = 0;
  backend_->at(backend_->now + 2'000'000, [] { input_key(VK_SPACE, true, ' '); });
  Msg m;
  ASSERT_TRUE(get_message(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  // One block lasts until the event two seconds ahead. More waits would mean that the loop polls.
  EXPECT_EQ(backend_->waits, 1);
}

TEST_F(UserTest, WaitingPresentsWhatWasDrawn) {
  Hwnd h = make(0, 0, 8, 8);
  validate_rect(h, nullptr);
  // Both the dirty state and the count start afresh, so that a present below can come only from
  // what happens after this line.
  display().clear_dirty();
  backend_->presents = 0;
  wait_message_for(h, 1000);
  EXPECT_EQ(backend_->presents, 0) << "nothing changed";
  display().mark_dirty();
  wait_message_for(h, 1000);
  EXPECT_EQ(backend_->presents, 1);
}

TEST_F(UserTest, CreateSendsWmCreateAndMayBeRefused) {
  Hwnd h = make(0, 0, 33, 25, false);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(seen_message(h, WM_CREATE));
  Rect r;
  ASSERT_TRUE(get_window_rect(h, &r));
  EXPECT_EQ(r.right, 33) << "a popup may be larger than the screen";
  ASSERT_TRUE(get_client_rect(h, &r));
  // A popup has no frame here, so its client area is as large as the window.
  EXPECT_EQ(r.bottom, 25);
  Msg m;
  EXPECT_FALSE(peek_message(&m, h, 0, 0, PM_NOREMOVE)) << "a hidden window is not painted";

  // Makes class_proc refuse the next WM_CREATE; creation then answers 0, as it does for an unknown
  // class.
  create_answer = -1;
  EXPECT_EQ(make(0, 0, 4, 4), 0u);
  EXPECT_EQ(create_window_ex(0, "NoSuchClass", nullptr, 0, 0, 0, 4, 4, 0, 0, instance, nullptr), 0u);
}

TEST_F(UserTest, ClassesAreLookedUpByInstanceThenSystem) {
  WndClass info;
  ASSERT_TRUE(get_class_info(instance, "testwinclass", &info)) << "class names ignore case";
  EXPECT_STREQ(info.class_name, test_class);
  EXPECT_EQ(info.wnd_extra, 4);
  // The class was registered under instance 7, and a lookup under 0 does not search other
  // instances.
  EXPECT_FALSE(get_class_info(0, test_class, &info));
  WndClass again;
  again.class_name = "TESTWINCLASS";
  again.instance = instance;
  // Names clash without regard to case within an instance, so this is a second registration and is
  // refused.
  EXPECT_FALSE(register_class(again));

  WndClass system;
  system.class_name = "SysTestClass";
  system.proc = class_proc;
  // When tests are repeated in one process the class is already there and registering it again
  // fails, so finding it counts as well.
  ASSERT_TRUE(register_class(system) || get_class_info(0, "SysTestClass", nullptr));
  // The instance has no such class, so the search goes on to the one registered under 0.
  Hwnd h = create_window_ex(0, "SysTestClass", nullptr, WS_POPUP, 0, 0, 4, 4, 0, 0, instance, nullptr);
  EXPECT_NE(h, 0u);
  destroy_window(h);
}

TEST_F(UserTest, ExtraSlotsHoldAPointer) {
  Hwnd h = make(0, 0, 8, 8, false);
  int object = 0;
  const auto value = reinterpret_cast<std::intptr_t>(&object);
  // Offset 0 holds a whole pointer although the class asked for only 4 bytes. The call answers
  // with the old value, which is 0 in a new window.
  EXPECT_EQ(set_window_long(h, 0, value), 0);
  EXPECT_EQ(get_window_long(h, 0), value);
  // A slot outside the class's room is neither written nor read: both calls answer 0.
  EXPECT_EQ(set_window_long(h, 4, 1), 0) << "beyond the class's 4 bytes";
  EXPECT_EQ(get_window_long(h, 4), 0);
  EXPECT_EQ(get_window_long(h, GWL_WNDPROC), reinterpret_cast<std::intptr_t>(&class_proc));
}

TEST_F(UserTest, FindWindowLocally) {
  Hwnd h = make(0, 0, 8, 8, false);
  // No title given matches any title. The window was never shown, so hidden ones are found too.
  EXPECT_EQ(find_window("testWINclass", nullptr), h);
  EXPECT_EQ(find_window(test_class, "TITLE"), h);
  EXPECT_EQ(find_window(test_class, "other"), 0u);
  EXPECT_EQ(find_window("NoSuchClass", nullptr), 0u);
  destroy_window(h);
  EXPECT_EQ(find_window(test_class, nullptr), 0u);
}

// A private directory for the lock files, for the length of a test.
class RuntimeDir {
 public:
  // Keeps the lock files of the test apart from those of running programs. The old value and
  // whether there was one are noted separately, so that the destructor can tell an empty variable
  // from an unset one.
  RuntimeDir() {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    had_old_ = std::getenv("XDG_RUNTIME_DIR") != nullptr;
    char dir[] = "/tmp/user_test.XXXXXX";
    if (mkdtemp(dir)) path_ = dir;
    setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~RuntimeDir() {
    if (had_old_)
      setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    // With no directory made there is nothing to remove. The error code version is used so that a
    // failed removal does not throw out of a destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_, old_;
  bool had_old_ = false;
};

// Another process's window is seen through the lock its class holds, which
// goes with the last window of the class, or with the process.
TEST_F(UserTest, FindWindowSeesAnotherProcessWindow) {
  // Has to come before fork(), so that parent and child look for lock files in the same directory.
  RuntimeDir runtime;
  constexpr const char* remote_class = "RemoteSaverClass";
  EXPECT_EQ(find_window(remote_class, nullptr), 0u);

  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  // The two processes go in step over two pipes: a byte to the child asks for the next action, and
  // its answer says that the action is done. Without that the parent could look for a window
  // before it was made or destroyed.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(to_child[1]);
    close(to_parent[0]);
    // Answers 'y' after each step; nothing of gtest runs here.
    WndClass cls;
    cls.class_name = remote_class;
    cls.proc = def_window_proc;
    register_class(cls);
    Hwnd a = create_window_ex(0, remote_class, nullptr, WS_POPUP, 0, 0, 4, 4, 0, 0, 0, nullptr);
    Hwnd b = create_window_ex(0, remote_class, nullptr, WS_POPUP, 0, 0, 4, 4, 0, 0, 0, nullptr);
    char c = a && b ? 'y' : 'n';
    (void)!write(to_parent[1], &c, 1);
    // One window goes for each byte received. The parent checks in between that the class is still
    // found while the second window lives.
    for (Hwnd h : {a, b}) {
      if (read(to_child[0], &c, 1) != 1) _exit(1);
      c = destroy_window(h) ? 'y' : 'n';
      (void)!write(to_parent[1], &c, 1);
    }
    if (read(to_child[0], &c, 1) != 1) _exit(1);
    create_window_ex(0, remote_class, nullptr, WS_POPUP, 0, 0, 4, 4, 0, 0, 0, nullptr);
    c = 'y';
    (void)!write(to_parent[1], &c, 1);
    (void)!read(to_child[0], &c, 1);  // until the parent closes the pipe
    // _exit() runs no destructors, so the child's copy of runtime does not delete the directory
    // the parent is still using.
    _exit(0);
  }
  close(to_child[0]);  // so that a child that dies ends the reads
  close(to_parent[1]);
  // The first call sends nothing, since the child makes its windows unasked. A child that has died
  // makes read() return 0, which fails the test instead of blocking it.
  auto step = [&](bool first) {
    char c = 'g';
    if (!first) {
      EXPECT_EQ(write(to_child[1], &c, 1), 1);
    }
    c = 0;
    EXPECT_EQ(read(to_parent[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
  };

  step(true);  // two windows
  const Hwnd found = find_window("remotesaverclass", nullptr);
  EXPECT_NE(found, 0u);
  // The handle is not zero but names no window of this process, so it cannot be used for window
  // calls here.
  EXPECT_FALSE(is_window(found)) << "it only says that the window exists";
  EXPECT_EQ(find_window(remote_class, "any title"), 0u) << "titles of other processes are not known";
  step(false);  // one left
  EXPECT_NE(find_window(remote_class, nullptr), 0u);
  step(false);  // none
  EXPECT_EQ(find_window(remote_class, nullptr), 0u);
  step(false);  // a new one, then the process ends
  EXPECT_NE(find_window(remote_class, nullptr), 0u);
  // Ends the child's last read(). It leaves with its window still there, so the lock is dropped by
  // the end of the process and not by destroy_window().
  close(to_child[1]);
  int status = 0;
  // The child must be gone before the search, or its lock might still be held.
  waitpid(child, &status, 0);
  EXPECT_EQ(find_window(remote_class, nullptr), 0u) << "the lock went with the process";
  close(to_parent[0]);
}

TEST_F(UserTest, TopMostCursorAndBeepReachTheBackend) {
  Hwnd h = make(0, 0, 32, 24);
  Rect before, after;
  get_window_rect(h, &before);
  // The two flags make the call ignore the four zeros; the rectangles compared below show that
  // neither place nor size changed.
  ASSERT_TRUE(set_window_pos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_TRUE(is_topmost(h));
  ASSERT_TRUE(set_window_pos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_FALSE(is_topmost(h));
  EXPECT_EQ(backend_->topmost, (std::vector<bool>{true, false}));
  get_window_rect(h, &after);
  EXPECT_EQ(after.right, before.right);
  EXPECT_EQ(after.bottom, before.bottom);

  const Hcursor arrow = load_cursor(0, IDC_ARROW);
  EXPECT_NE(arrow, 0u);
  EXPECT_EQ(get_cursor(), arrow);
  EXPECT_EQ(set_cursor(0), arrow);
  EXPECT_EQ(get_cursor(), 0u);
  // Hiding the cursor a second time does not reach the backend, so its list holds one false for
  // the two calls.
  set_cursor(0);
  set_cursor(arrow);
  EXPECT_EQ(backend_->cursor_visible, (std::vector<bool>{false, true})) << "told only of changes";

  message_beep(0);
  EXPECT_EQ(backend_->beeps, 1);
  EXPECT_EQ(get_system_metrics(SM_CXSCREEN), 32);
  EXPECT_EQ(get_system_metrics(SM_CYSCREEN), 24);
}

TEST(Resources, StringsAreCutToTheBufferAndIconsMatchWithoutCase) {
  const StringResource strings[] = {{1, "Orvale"}, {2001, "1.0.6.2"}};
  install_string_resources(strings, 2);
  const IconResource icons[] = {{"APP_ICON", nullptr}};
  install_icon_resources(icons, 1);

  // Filled up first, so that the comparisons also show that a terminator is written.
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(load_string(1, 2001, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "1.0.6.2");
  // A buffer of 4 leaves room for three characters and the terminator; the answer counts the
  // characters copied.
  EXPECT_EQ(load_string(1, 2001, buf, 4), 3);
  EXPECT_STREQ(buf, "1.0");
  // An unknown number answers 0 and still empties the buffer, so no text of an earlier call is
  // left in it.
  EXPECT_EQ(load_string(1, 99, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");

  const Hicon icon = load_icon(1, "APP_ICON");
  EXPECT_NE(icon, 0u);
  EXPECT_EQ(load_icon(1, "App_Icon"), icon);
  EXPECT_EQ(load_icon(1, "OTHER"), 0u);
  // Instance 0 means the system's own icons, which are found without being installed and are
  // distinct from the program's.
  EXPECT_NE(load_icon(0, IDI_APPLICATION), 0u);
  EXPECT_NE(load_icon(0, IDI_APPLICATION), icon);
}

}  // namespace
