// The window framework: the message table, the previous procedure as the
// fallback, creation from the shared defaults, and the message loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/mainwin.h"
#include "app_fixture.h"
#include "gfx/dc.h"
#include "platform/gdi.h"
#include "platform/user.h"

namespace {

using namespace plat;
using app_test::AppTest;

// One handler call: the handler's name and up to four of its arguments as numbers. Fields left out
// of a brace list stay 0 or empty, so `{"paint"}` means a call with no arguments to compare.
struct Call {
  std::string name;
  long a = 0, b = 0, c = 0, d = 0;
};

// Records every handler call; each handler answers `answer`.
class Recorder : public MainWin {
 public:
  using MainWin::MainWin;
  int on_activate(int active, int other) override { return note({"activate", active, other}); }
  int on_close() override { return note({"close"}); }
  int on_enable(int flag) override { return note({"enable", flag}); }
  // The pointer is reduced to 1 for this window and 0 for another or none, because a table row
  // cannot hold the address of an object that does not exist yet.
  int on_set_focus(MainWin* w) override { return note({"set_focus", w == this}); }
  int on_key(WinMsg& m) override { return note({"key", m.message, m.wparam, m.lparam}); }
  int on_kill_focus(MainWin* w) override { return note({"kill_focus", w == this}); }
  int on_init_menu(Hmenu menu) override { return note({"init_menu", long(menu)}); }
  int on_menu_select(int item, int flags) override { return note({"menu_select", item, flags}); }
  int on_mouse(int message, Point pt, int keys) override {
    return note({"mouse", message, pt.x, pt.y, keys});
  }
  int on_move(std::int32_t pos) override { return note({"move", pos}); }
  int on_paint() override { return note({"paint"}); }
  int on_size(const Rect& r, int type) override {
    // Packs left and top into one number, as a Call has room for four. The WM_SIZE row expects 0
    // there, with 30, 20 and the type 2 in the other three.
    return note({"size", r.left * 1000 + r.top, r.right, r.bottom, type});
  }
  int on_timer(int id) override { return note({"timer", id}); }
  int on_message(WinMsg& m) override { return note({"message", m.message, m.wparam, m.lparam}); }
  int on_command(int id, int code) override { return note({"command", id, code}); }

  // Stores the call before answering, so a handler that declines with 0 still leaves its trace.
  int note(Call c) {
    calls.push_back(c);
    return answer;
  }

  int answer = 1;
  std::vector<Call> calls;
};

// One message and what dispatch must make of it. `fixed` matters for rows with an empty name: 1
// reports the message as dealt with although no handler ran, 0 lets it go on to the previous
// procedure.
struct Row {
  std::uint16_t message;
  std::uint16_t wparam;
  std::int32_t lparam;
  Call expected;  // name "" for no handler
  int fixed;      // what dispatch answers when no handler runs
};

// The lparam values differ in their two halves so that a mix-up shows: make_long(5, 7) must give
// on_activate 7, the high half, while make_long(6, 8) must give on_menu_select 6, the low one. A
// mouse position keeps its sign, so -3 stays -3. WM_SYSCOMMAND passes code 0 whatever its lparam
// holds, unlike WM_COMMAND, which takes the high half. WM_SYSKEYDOWN goes to on_key, but
// WM_SYSKEYUP goes to on_message.
const Row rows[] = {
    {WM_DESTROY, 0, 0, {""}, 0},
    {WM_MOVE, 0, make_long(3, 4), {"move", make_long(3, 4)}, 0},
    {WM_SIZE, 2, make_long(30, 20), {"size", 0, 30, 20, 2}, 0},
    {WM_ACTIVATE, 1, make_long(0, 1), {"activate", 1, 1}, 0},
    {WM_ACTIVATEAPP, 0, make_long(5, 7), {"activate", 0, 7}, 0},
    {WM_SETFOCUS, 0, 0, {"set_focus", 0}, 0},
    {WM_KILLFOCUS, 0, 0, {"kill_focus", 0}, 0},
    {WM_ENABLE, 1, 0, {"enable", 1}, 0},
    {WM_PAINT, 0, 0, {"paint"}, 0},
    {WM_CLOSE, 0, 0, {"close"}, 0},
    {WM_SYSCOLORCHANGE, 0, 0, {""}, 0},
    {WM_NCACTIVATE, 1, 0, {""}, 0},
    {WM_KEYDOWN, VK_SHIFT, 1, {"key", WM_KEYDOWN, VK_SHIFT, 1}, 0},
    {WM_KEYUP, VK_SHIFT, 2, {"key", WM_KEYUP, VK_SHIFT, 2}, 0},
    {WM_CHAR, 'a', 3, {"key", WM_CHAR, 'a', 3}, 0},
    {WM_DEADCHAR, '^', 4, {"key", WM_DEADCHAR, '^', 4}, 0},
    {WM_SYSKEYDOWN, VK_F10, 5, {"key", WM_SYSKEYDOWN, VK_F10, 5}, 0},
    {WM_SYSKEYUP, VK_F10, 6, {"message", WM_SYSKEYUP, VK_F10, 6}, 0},
    {WM_SYSCHAR, 'x', 7, {"message", WM_SYSCHAR, 'x', 7}, 0},
    {WM_SYSDEADCHAR, '`', 8, {"message", WM_SYSDEADCHAR, '`', 8}, 0},
    {WM_COMMAND, 256, make_long(9, 3), {"command", 256, 3}, 0},
    {WM_SYSCOMMAND, SC_SCREENSAVE, 0, {""}, 1},
    {WM_SYSCOMMAND, SC_CLOSE, 0, {""}, 1},
    {WM_SYSCOMMAND, SC_TASKLIST, make_long(1, 2), {"command", SC_TASKLIST, 0}, 0},
    {WM_TIMER, 7, 0, {"timer", 7}, 0},
    {WM_INITMENU, 12, 0, {"init_menu", 12}, 0},
    {WM_MENUSELECT, 5, make_long(6, 8), {"menu_select", 5, 6}, 0},
    {WM_MOUSEMOVE, MK_LBUTTON, make_long(-3, 40), {"mouse", WM_MOUSEMOVE, -3, 40, MK_LBUTTON}, 0},
    {WM_LBUTTONDOWN, 0, make_long(1, 2), {"mouse", WM_LBUTTONDOWN, 1, 2, 0}, 0},
    {WM_MBUTTONDBLCLK, 0, make_long(0, -1), {"mouse", WM_MBUTTONDBLCLK, 0, -1, 0}, 0},
    {0x01FF, 0, 0, {"message", 0x01FF, 0, 0}, 0},
    {0x020A, 0, 0, {"message", 0x020A, 0, 0}, 0},
    {WM_SETCURSOR, 1, 2, {"message", WM_SETCURSOR, 1, 2}, 0},
    {WM_USER, 3, 4, {"message", WM_USER, 3, 4}, 0},
};

TEST_F(AppTest, DispatchTableCallsTheHandlerOfEachMessage) {
  // Both answers are tried because dispatch must return the handler's own answer, yet stay at
  // `fixed` when no handler runs.
  for (int answer : {0, 1}) {
    for (const Row& row : rows) {
      // A new object for each row starts with an empty call list. It never gets a window: dispatch
      // is called directly, so no previous procedure takes part.
      Recorder w;
      w.answer = answer;
      WinMsg msg;
      msg.message = row.message;
      msg.wparam = row.wparam;
      msg.lparam = row.lparam;
      const int handled = w.dispatch(msg);
      SCOPED_TRACE(testing::Message()
                   << "message 0x" << std::hex << row.message << " wparam 0x" << row.wparam);
      if (row.expected.name.empty()) {
        EXPECT_TRUE(w.calls.empty());
        EXPECT_EQ(handled, row.fixed);
      } else {
        // Stops the test here if the count is wrong, since the next line reads the first element.
        ASSERT_EQ(w.calls.size(), 1u);
        const Call& c = w.calls[0];
        EXPECT_EQ(c.name, row.expected.name);
        EXPECT_EQ(c.a, row.expected.a);
        EXPECT_EQ(c.b, row.expected.b);
        EXPECT_EQ(c.c, row.expected.c);
        EXPECT_EQ(c.d, row.expected.d);
        EXPECT_EQ(handled, answer);
      }
      EXPECT_EQ(msg.result, 0);
      // Removes whatever the message caused to be posted, so that it cannot pile up over the rows.
      app_test::drain_queue();
    }
  }
}

// Messages that reached recording_proc, in order. It lives outside the tests because a window
// procedure is a plain function with no object to write to, and it keeps its contents from test to
// test, so a test clears it before looking.
std::vector<std::uint16_t> prev_seen;

std::int32_t recording_proc(Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam) {
  prev_seen.push_back(message);
  // 77 is a marker: it tells an answer from this procedure apart from the 0 that subclass_proc
  // gives for a handled message.
  if (message == WM_SETCURSOR) return 77;
  return def_window_proc(hwnd, message, wparam, lparam);
}

void register_recording_class(const char* name) {
  WndClass cls;
  cls.proc = recording_proc;
  cls.wnd_extra = 4;
  cls.instance = app.instance;
  cls.class_name = name;
  register_class(cls);
}

// Looks at the first waiting message without taking it, so the quit stays in the queue until
// TearDown drains it. Any other message in front gives false, and `code` is then left alone.
bool quit_waiting(int* code) {
  Msg msg;
  if (!peek_message(&msg, 0, 0, 0, PM_NOREMOVE) || msg.message != WM_QUIT) return false;
  *code = msg.wparam;
  return true;
}

TEST_F(AppTest, UnhandledMessagesGoOnToThePreviousProcedure) {
  register_recording_class("RecorderClass");
  Recorder w("RecorderClass");
  ASSERT_TRUE(w.create("recorder"));
  EXPECT_EQ(w.prev_proc, recording_proc);
  // Drops what arrived while the window was being made; the exact comparison below allows
  // WM_SETCURSOR alone.
  prev_seen.clear();

  w.answer = 0;  // on_message sees it, then the previous procedure answers
  EXPECT_EQ(send_message(w.hwnd, WM_SETCURSOR, 1, 2), 77);
  ASSERT_EQ(w.calls.size(), 1u);
  EXPECT_EQ(w.calls[0].name, "message");
  EXPECT_EQ(prev_seen, std::vector<std::uint16_t>{WM_SETCURSOR});

  prev_seen.clear();
  w.answer = 1;  // a handled message is answered with 0 and goes no further
  EXPECT_EQ(send_message(w.hwnd, WM_SETCURSOR, 1, 2), 0);
  EXPECT_EQ(send_message(w.hwnd, WM_TIMER, 1, 0), 0);
  EXPECT_TRUE(prev_seen.empty());

  // The system menu's close and the platform's screen saver are swallowed.
  w.calls.clear();
  EXPECT_EQ(send_message(w.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
  EXPECT_EQ(send_message(w.hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  EXPECT_TRUE(prev_seen.empty());
  EXPECT_TRUE(w.calls.empty());
  EXPECT_TRUE(is_window(w.hwnd));

  // WM_DESTROY posts the quit message and still reaches the previous procedure.
  w.destroy();
  EXPECT_FALSE(is_window(w.hwnd));
  EXPECT_NE(std::find(prev_seen.begin(), prev_seen.end(), WM_DESTROY), prev_seen.end());
  // Starts at -1 so that a 0 afterwards must have come from the quit message.
  int code = -1;
  ASSERT_TRUE(quit_waiting(&code));
  EXPECT_EQ(code, 0);
}

TEST_F(AppTest, CreateUsesTheDefaultsAndSubclassesTheWindow) {
  Recorder w;
  const CreationDefaults& d = creation_defaults;
  EXPECT_STREQ(d.cls.class_name, "KMR_MAIN_WIN");
  EXPECT_EQ(d.cls.style, CS_HREDRAW | CS_VREDRAW);
  EXPECT_EQ(d.cls.wnd_extra, 4);
  EXPECT_EQ(d.cls.proc, def_window_proc);
  EXPECT_EQ(d.cls.background, get_stock_object(WHITE_BRUSH));
  EXPECT_EQ(d.cls.cursor, load_cursor(0, IDC_ARROW));
  EXPECT_EQ(d.style, 0u);
  EXPECT_TRUE(d.default_rect);

  // The changes come after the Recorder is constructed and before create, which reads the shared
  // defaults. With default_rect off, the four edges below decide the place and size.
  creation_defaults.default_rect = false;
  creation_defaults.left = 2;
  creation_defaults.top = 3;
  creation_defaults.right = 11;  // inclusive: 10 wide, 6 high
  creation_defaults.bottom = 8;
  ASSERT_TRUE(w.create("Title"));
  Rect r;
  ASSERT_TRUE(get_window_rect(w.hwnd, &r));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 3);
  // The defaults count the last pixel in, the window rectangle does not: 11 - 2 + 1 = 10 across,
  // and 8 - 3 + 1 = 6 down.
  EXPECT_EQ(r.right - r.left, 10);
  EXPECT_EQ(r.bottom - r.top, 6);
  EXPECT_EQ(window_of(w.hwnd), &w);
  EXPECT_EQ(get_window_proc(w.hwnd), subclass_proc);
  EXPECT_EQ(w.prev_proc, def_window_proc);
  WndClass info;
  ASSERT_TRUE(get_class_info(app.instance, "KMR_MAIN_WIN", &info));
  EXPECT_EQ(info.wnd_extra, 4);

  // A second window of the class uses it as it is.
  Recorder second;
  // Had create registered the class again, this black brush would show up in the class information
  // below; white proves the first registration still stands.
  creation_defaults.cls.background = get_stock_object(BLACK_BRUSH);
  ASSERT_TRUE(second.create(nullptr));
  ASSERT_TRUE(get_class_info(app.instance, "KMR_MAIN_WIN", &info));
  EXPECT_EQ(info.background, get_stock_object(WHITE_BRUSH));

  second.destroy();
  w.destroy();
}

TEST_F(AppTest, ASystemClassOfTheNameIsUsedAsItIs) {
  WndClass system;
  system.proc = recording_proc;
  system.wnd_extra = 4;
  system.instance = 0;
  system.class_name = "SystemKind";
  ASSERT_TRUE(register_class(system));

  const Hinstance saved = app.instance;
  // Any value other than the class's instance 0 serves. The lookup under 7 then shows whether
  // create declared a copy of the class for the program.
  app.instance = 7;  // the program's own instance is not the system's
  Recorder w("SystemKind");
  const bool made = w.create("system");
  const bool declared_again = get_class_info(app.instance, "SystemKind", nullptr);
  // Put back before the first ASSERT, because a failing ASSERT leaves the test at once and later
  // tests would run with instance 7.
  app.instance = saved;

  ASSERT_TRUE(made);
  EXPECT_FALSE(declared_again);
  EXPECT_EQ(w.prev_proc, recording_proc);
  w.destroy();
}

TEST_F(AppTest, AWindowThatCannotBeMadeIsNotSubclassed) {
  Recorder parent;
  // Set by hand to make window creation fail. The failed create must leave the handle 0 and the
  // previous procedure null, and must not tie handle 0 to the object.
  parent.hwnd = 0xBEEF;  // no such window
  Recorder w;
  creation_defaults.parent = &parent;
  EXPECT_FALSE(w.create("orphan"));
  EXPECT_EQ(w.hwnd, 0u);
  EXPECT_EQ(w.prev_proc, nullptr);
  EXPECT_EQ(window_of(0), nullptr);
}

TEST_F(AppTest, AMessageForAWindowWithoutObjectIsAnsweredWithZero) {
  register_recording_class("BareClass");
  const Hwnd h = create_window_ex(0, "BareClass", "", WS_POPUP, 0, 0, 4, 4, 0, 0, app.instance, nullptr);
  ASSERT_NE(h, 0u);
  // The window was made without a MainWin, so subclass_proc finds no object for it and has no
  // previous procedure to call. The answer is therefore 0, not the 77 of recording_proc.
  set_window_proc(h, subclass_proc);
  prev_seen.clear();
  EXPECT_EQ(send_message(h, WM_SETCURSOR, 0, 0), 0);
  EXPECT_TRUE(prev_seen.empty());
  destroy_window(h);
}

// A MenuWin whose close answer and idle behaviour the test sets through its fields, and which
// notes the order of WM_USER and idle calls.
class Painter : public MenuWin {
 public:
  using MenuWin::MenuWin;
  void paint(PaintDC& dc) override {
    ++paints;
    painted_hdc = dc.hdc;
  }
  int can_close() override { return closable; }
  int idle() override {
    order.push_back("idle");
    ++idles;
    // The count is already at least 1 here, so a `quit_at` of 0 never posts a quit.
    if (idles == quit_at) post_quit_message(5);
    // Asks for more polling until call number `polling_calls`, which is the first to answer 0.
    // With 1 the very first call says 0; with 1000 and a quit at call 3, all three calls say 1.
    return idles < polling_calls ? 1 : 0;
  }
  int on_message(WinMsg& m) override {
    if (m.message == WM_USER) order.push_back("user");
    // Answering 0 leaves the message unhandled, so noting it does not keep it from the previous
    // procedure.
    return 0;
  }

  int paints = 0;
  Hdc painted_hdc = 0;
  int closable = 1;
  int idles = 0;
  int quit_at = 0;
  int polling_calls = 1000;
  std::vector<std::string> order;
};

TEST_F(AppTest, MenuWinPaintsThroughAContextAndClosesOnCommand256) {
  Painter w;
  EXPECT_EQ(creation_defaults.style, WS_OVERLAPPEDWINDOW);
  EXPECT_STREQ(creation_defaults.cls.menu_name, "APP_MENU");
  EXPECT_NE(creation_defaults.cls.icon, 0u);
  EXPECT_EQ(creation_defaults.cls.icon, app.load_icon(static_cast<const char*>(nullptr)));
  ASSERT_TRUE(w.create("painter"));

  show_window(w.hwnd, SW_SHOW);
  // Forces any pending paint now instead of waiting for a message loop, which this test does not
  // run. Both calls together must paint exactly once.
  update_window(w.hwnd);
  EXPECT_EQ(w.paints, 1);
  EXPECT_NE(w.painted_hdc, 0u);

  w.closable = 0;
  EXPECT_EQ(send_message(w.hwnd, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(is_window(w.hwnd));
  // 257 is the control case: with closing refused as well, it shows nothing yet, while 256 is
  // tried with both answers of can_close.
  send_message(w.hwnd, WM_COMMAND, 257, 0);
  EXPECT_TRUE(is_window(w.hwnd));
  send_message(w.hwnd, WM_COMMAND, 256, 0);
  EXPECT_TRUE(is_window(w.hwnd));  // WM_CLOSE asked can_close, which said no
  w.closable = 1;
  send_message(w.hwnd, WM_COMMAND, 256, 0);
  EXPECT_FALSE(is_window(w.hwnd));
}

TEST_F(AppTest, ClientRectOfNoWindowIsTheScreen) {
  // Loads the size of the 64 by 48 display that SetUp installed, which client_rect falls back on
  // when given no window.
  screen.read_size();
  const Rect r = client_rect(nullptr);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 64);
  EXPECT_EQ(r.bottom, 48);
}

TEST_F(AppTest, ShowCursorSetsTheArrowOrNone) {
  show_cursor(0);
  EXPECT_EQ(get_cursor(), 0u);
  show_cursor(1);
  EXPECT_EQ(get_cursor(), load_cursor(0, IDC_ARROW));
}

class LoopTest : public AppTest {
 protected:
  // Makes the window and hands it to app.main_window for message_loop to use. The reference stays
  // good after the move, since the object itself does not move, and ends with the reset in
  // TearDown.
  Painter& start(int quit_at, int polling_calls) {
    auto w = std::make_unique<Painter>();
    Painter& p = *w;
    p.quit_at = quit_at;
    p.polling_calls = polling_calls;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return a reference.
    EXPECT_TRUE(p.create("loop"));
    app.main_window = std::move(w);
    app.cmd_show = SW_SHOWNORMAL;
    return p;
  }
  void TearDown() override {
    if (app.main_window) {
      // The window goes first, while its object still exists to receive the closing messages. The
      // base TearDown runs last so that its drain also takes messages posted here.
      app.main_window->destroy();
      app.main_window.reset();
    }
    app.exit_code = 0;
    AppTest::TearDown();
  }
};

TEST_F(LoopTest, IdleThatKeepsPollingNeverBlocks) {
  // The third idle call posts quit code 5 while still asking for more polling, so the loop has to
  // notice the quit without ever waiting.
  Painter& w = start(3, 1000);
  post_message(w.hwnd, WM_USER, 0, 0);
  app.message_loop();
  EXPECT_EQ(app.exit_code, 5);
  EXPECT_EQ(w.idles, 3);
  EXPECT_EQ(backend->endless_waits, 0);
  // Shown and painted at once, then the waiting message, then idle.
  EXPECT_EQ(w.paints, 1);
  EXPECT_EQ(w.order, (std::vector<std::string>{"user", "idle", "idle", "idle"}));
}

TEST_F(LoopTest, IdleThatSaysZeroMakesTheLoopBlockFromThenOn) {
  // The single idle call answers 0, so the loop waits with no time limit. TestBackend counts that
  // wait and posts quit code 99, without which the test would hang.
  Painter& w = start(0, 1);
  app.message_loop();
  EXPECT_EQ(w.idles, 1);
  EXPECT_EQ(backend->endless_waits, 1);
  EXPECT_EQ(app.exit_code, 99);  // the quit the blocked wait gave
}

TEST_F(LoopTest, ClosingTheWindowEndsTheLoopWithExitCodeZero) {
  Painter& w = start(0, 1);
  post_message(w.hwnd, WM_CLOSE, 0, 0);
  // A leftover 7 proves that the 0 checked below was written by the loop. No endless wait means
  // the quit came from closing the window and not from the backend.
  app.exit_code = 7;
  app.message_loop();
  EXPECT_EQ(app.exit_code, 0);
  EXPECT_FALSE(is_window(w.hwnd));
  EXPECT_EQ(backend->endless_waits, 0);
}

}  // namespace
