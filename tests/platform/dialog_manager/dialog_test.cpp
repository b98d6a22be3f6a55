// The dialog manager and its controls: keyboard and mouse through the real
// input drivers, the commands a dialog procedure receives, what is drawn and
// what is put back, on a backend whose clock moves only when the program waits.
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/user.h"
#include "platform/window_manager/input.h"

using namespace plat;

namespace {

// Input is delivered a millisecond apart, so that the dialog is up and drawn
// before it, as for a person at the keyboard.
class Backend final : public plat::Backend {
 public:
  std::uint64_t now_us() override { return now; }
  void pump() override {
    while (next < events.size() && events[next].first <= now) events[next++].second();
  }
  void wait(std::uint64_t until_us) override {
    const std::uint64_t to = next < events.size() ? std::min(until_us, events[next].first) : until_us;
    if (to == UINT64_MAX) {
      ADD_FAILURE() << "the dialog waits for input that never comes";
      post_quit_message(99);
      return;
    }
    now = std::max(now, to);
  }
  void present() override {}
  int message_box(const char*, const char*, unsigned) override { return IDOK; }
  bool headless() const override { return true; }
  void beep() override { ++beeps; }

  void later(std::function<void()> act) {
    last = std::max(last, now) + 1000;
    events.emplace_back(last, std::move(act));
  }

  std::uint64_t now = 0, last = 0;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> events;
  std::size_t next = 0;
  int beeps = 0;
};

Backend* fake = nullptr;

constexpr int id_edit = 10, id_apply = 11, id_box = 12, id_other = 13, id_probe = 14;

constexpr ControlTemplate controls[] = {
    {ControlKind::edit, id_edit, "", 8, 8, 80, 12, 0},
    {ControlKind::push_button, id_apply, "&Apply", 100, 8, 40, 14, 0},
    {ControlKind::check_box, id_box, "&Box", 8, 24, 60, 12, BS_LEFTTEXT},
    {ControlKind::static_text, -1, "Ot&her:", 8, 40, 30, 10, 0},
    {ControlKind::edit, id_other, "", 40, 40, 48, 12, 0},
    {ControlKind::push_button, id_probe, "&Zap && go", 100, 26, 40, 14, 0},
    {ControlKind::default_button, IDOK, "&OK", 100, 44, 40, 14, 0},
    {ControlKind::push_button, IDCANCEL, "&Cancel", 100, 62, 40, 14, 0},
};
constexpr DialogTemplate templates[] = {{"TEST", "Test dialog", 150, 80, WS_SYSMENU, controls, std::size(controls)}};

// What the procedure saw.
std::vector<int> commands;
std::string edit_text, other_text;
unsigned box_state = 0;
std::vector<std::uint8_t> during;  // the screen at the probe
bool disable_box = false;
int limit = 0;
std::function<void(Hwnd)> on_init;  // runs at WM_INITDIALOG: input that needs the layout

void take_fields(Hwnd dialog) {
  char buf[256];
  get_dlg_item_text(dialog, id_edit, buf, sizeof buf);
  edit_text = buf;
  get_dlg_item_text(dialog, id_other, buf, sizeof buf);
  other_text = buf;
  box_state = is_dlg_button_checked(dialog, id_box);
}

std::int32_t proc(Hwnd dialog, std::uint16_t message, std::uint16_t wparam, std::int32_t) {
  switch (message) {
    case WM_INITDIALOG:
      if (disable_box) enable_window(get_dlg_item(dialog, id_box), false);
      if (limit) send_dlg_item_message(dialog, id_edit, EM_LIMITTEXT, std::uint16_t(limit), 0);
      if (on_init) on_init(dialog);
      return 1;
    case WM_COMMAND:
      commands.push_back(wparam);
      if (wparam == id_probe) {
        const Display& d = display();
        during.assign(d.index_pixels(), d.index_pixels() + std::size_t(d.width()) * std::size_t(d.height()));
      }
      if (wparam == IDOK || wparam == IDCANCEL) {
        take_fields(dialog);
        end_dialog(dialog, wparam == IDOK ? 1 : 0);
      }
      return 1;
    default:
      return 0;
  }
}

// A key as a keyboard sends it; letters carry their character.
void press(std::uint16_t vk, char32_t ch = 0) {
  fake->later([=] {
    input_key(vk, true, ch);
    input_key(vk, false, 0);
  });
}
void with(std::uint16_t modifier, std::uint16_t vk, char32_t ch = 0) {
  fake->later([=] { input_key(modifier, true, 0); });
  press(vk, ch);
  fake->later([=] { input_key(modifier, false, 0); });
}
void type(const std::string& text) {
  for (char c : text) {
    const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    press(lower ? std::uint16_t(c - 'a' + 'A') : upper ? std::uint16_t(c) : c == ' ' ? VK_SPACE : VK_OEM_OTHER,
          char32_t(c));
  }
}
void mouse(Point p, int button_down) {  // 1 down, 0 up, -1 a move only
  fake->later([=] {
    input_mouse_move(p.x, p.y);
    if (button_down >= 0) input_mouse_button(Button::left, button_down == 1);
  });
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto b = std::make_unique<Backend>();
    fake = b.get();
    set_backend(std::move(b));
    display().reset(DisplaySpec{640, 480, 8});
    install_dialog_resources(templates, std::size(templates));
    commands.clear();
    edit_text.clear();
    other_text.clear();
    box_state = 0;
    during.clear();
    disable_box = false;
    limit = 0;
    on_init = nullptr;
    // A window of the program, not shown, so that keys pressed before the
    // dialog is up are queued for it; the focus then takes them.
    WndClass cls;
    cls.proc = def_window_proc;
    cls.class_name = "DialogTestOwner";
    register_class(cls);
    keeper_ = create_window_ex(0, "DialogTestOwner", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 0, nullptr);
  }
  void TearDown() override {
    destroy_window(keeper_);
    input_activate(false);
    Msg m;
    while (peek_message(&m, 0, 0, 0, PM_REMOVE)) {
    }
  }
  int run() { return dialog_box(1, "test", 0, proc); }
  Hwnd keeper_ = 0;
};

TEST_F(DialogTest, TabWalksTheTakingControlsInTemplateOrderAndWraps) {
  disable_box = true;
  press(VK_TAB);  // the edit has the focus first; on to Apply
  press(VK_SPACE);
  press(VK_TAB);  // the box is disabled, the label takes no focus: the other field
  type(" x");
  press(VK_TAB);  // Zap
  press(VK_TAB);  // OK
  press(VK_TAB);  // Cancel
  press(VK_TAB);  // round to the first field
  with(VK_SHIFT, VK_TAB);  // and back to Cancel
  press(VK_SPACE);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(commands, (std::vector<int>{id_apply, IDCANCEL}));
  EXPECT_EQ(other_text, " x");
  EXPECT_EQ(edit_text, "");
}

TEST_F(DialogTest, EnterPressesTheFocusedPushButtonElseTheDefaultAndEscIsCancel) {
  const struct {
    std::vector<std::uint16_t> keys;
    std::vector<int> commands;
  } cases[] = {
      {{VK_RETURN}, {IDOK}},                   // from the field: the default button
      {{VK_TAB, VK_RETURN, VK_ESCAPE}, {id_apply, IDCANCEL}},  // a focused push button takes Enter
      {{VK_TAB, VK_TAB, VK_RETURN}, {IDOK}},   // from the check box: the default again
      {{VK_ESCAPE}, {IDCANCEL}},
  };
  for (const auto& c : cases) {
    commands.clear();
    for (std::uint16_t k : c.keys) press(k);
    run();
    EXPECT_EQ(commands, c.commands);
  }
}

TEST_F(DialogTest, MnemonicsPressButtonsToggleBoxesAndLabelsMoveTheFocus) {
  with(VK_MENU, 'B', 'b');   // Alt+B ticks the box (and takes the focus there)
  press('A', 'a');           // a bare letter outside a field presses Apply
  with(VK_MENU, 'H', 'h');   // the label's mnemonic: focus to the field after it
  type("zap");               // in a field, letters are text, not mnemonics
  with(VK_MENU, 'Z', 'z');   // "&Zap && go": Z, the doubled ampersand is no mnemonic
  with(VK_MENU, 'G', 'g');   // nothing has G
  with(VK_MENU, 'O', 'o');
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(commands, (std::vector<int>{id_box, id_apply, id_probe, IDOK}));
  EXPECT_EQ(box_state, BST_CHECKED);
  EXPECT_EQ(other_text, "zap");
}

TEST_F(DialogTest, DisabledControlsTakeNoMnemonic) {
  disable_box = true;
  with(VK_MENU, 'B', 'b');
  press(VK_ESCAPE);
  run();
  EXPECT_EQ(commands, (std::vector<int>{IDCANCEL}));
  EXPECT_EQ(box_state, BST_UNCHECKED);
}

// One key of the table's sequences: a letter or digit typed, or a named
// key, "+" before it for Shift held.
void key_step(const std::string& step) {
  const bool shift = step[0] == '+';
  const std::string name = shift ? step.substr(1) : step;
  static const struct {
    const char* name;
    std::uint16_t vk;
  } named[] = {{"left", VK_LEFT}, {"right", VK_RIGHT}, {"home", VK_HOME}, {"end", VK_END},
               {"back", VK_BACK}, {"del", VK_DELETE},  {"tab", VK_TAB}};
  if (shift) fake->later([] { input_key(VK_SHIFT, true, 0); });
  bool found = false;
  for (const auto& n : named)
    if (name == n.name) {
      press(n.vk);
      found = true;
    }
  if (!found) type(name);
  if (shift) fake->later([] { input_key(VK_SHIFT, false, 0); });
}

TEST_F(DialogTest, FieldsEditAndSelectFromTheKeyboard) {
  const struct {
    const char* name;
    int limit;
    std::vector<std::string> keys;
    const char* text;
  } cases[] = {
      {"edits at the caret, cut at the limit", 6,
       {"abcd", "home", "del", "right", "X", "end", "back", "left", "12345"}, "bX123c"},
      {"Shift+Home selects, typing replaces", 0, {"abcd", "+home", "X"}, "X"},
      {"Shift+Left selects, Delete takes it", 0, {"abcd", "+left", "+left", "del"}, "ab"},
      {"Shift+Left and Shift+Right shrink it again", 0, {"abcd", "+left", "+left", "+right", "back"}, "abc"},
      {"Shift+End from within the text", 0, {"abcd", "home", "right", "+end", "Z"}, "aZ"},
      {"Left leaves a selection at its start", 0, {"abcd", "+home", "left", "X"}, "Xabcd"},
      {"Right leaves it at its end", 0, {"abcd", "home", "+right", "+right", "right", "X"}, "abXcd"},
      {"Tab into a field selects all of it", 0, {"abc", "+tab", "tab", "x"}, "x"},
      {"a selection replaced within the limit", 6, {"abcdef", "+left", "XY"}, "abcdeX"},
  };
  for (const auto& c : cases) {
    limit = c.limit;
    for (const std::string& k : c.keys) key_step(k);
    press(VK_RETURN);
    run();
    EXPECT_EQ(edit_text, c.text) << c.name;
  }
}

TEST_F(DialogTest, TheFocusNeverRestsOnADisabledControl) {
  static Hwnd refused = 0;
  static bool moved_on = false;
  on_init = [](Hwnd dialog) {
    const Hwnd other = get_dlg_item(dialog, id_other);
    set_focus(other);
    enable_window(other, false);  // the focus moves on, to a control that takes keys
    set_focus(other);             // and does not come back
    refused = get_focus() == other ? other : 0;
    moved_on = get_focus() != 0 && is_window_enabled(get_focus());
    type("k");
    press(VK_RETURN);
  };
  run();
  EXPECT_EQ(refused, Hwnd(0));
  EXPECT_TRUE(moved_on);
  EXPECT_EQ(edit_text, "k") << "the keys went to the first field";
}

// The centre of a control on the screen.
Point centre_of(Hwnd dialog, int id) {
  Rect r;
  get_window_rect(get_dlg_item(dialog, id), &r);
  return Point{std::int16_t((r.left + r.right) / 2), std::int16_t((r.top + r.bottom) / 2)};
}

void click_at(Point p) {
  mouse(p, 1);
  mouse(p, 0);
}

TEST_F(DialogTest, ClicksActOnReleaseInsideAndPutTheCaretInAField) {
  on_init = [](Hwnd dialog) {
    const Point apply = centre_of(dialog, id_apply), box = centre_of(dialog, id_box);
    mouse(apply, 1);  // pressed on Apply, let go elsewhere: nothing
    mouse(Point{apply.x, std::int16_t(apply.y + 100)}, 0);
    click_at(apply);
    click_at(Point{std::int16_t(box.x + 50), box.y});  // the box is at the right end of its control
    // The caret at the start of the field: what is typed goes before "bc".
    Rect field;
    get_window_rect(get_dlg_item(dialog, id_edit), &field);
    set_dlg_item_text(dialog, id_edit, "bc");
    click_at(Point{std::int16_t(field.left + 4), std::int16_t((field.top + field.bottom) / 2)});
    type("a");
    click_at(centre_of(dialog, IDOK));
  };
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(commands, (std::vector<int>{id_apply, id_box, IDOK}));
  EXPECT_EQ(box_state, BST_CHECKED);
  EXPECT_EQ(edit_text, "abc");
}

bool reserved(std::uint8_t index) { return index < 10 || index >= 246; }

TEST_F(DialogTest, DrawsInReservedColoursAndPutsBackWhatWasBeneath) {
  Display& d = display();
  const std::size_t n = std::size_t(d.width()) * std::size_t(d.height());
  for (std::size_t i = 0; i < n; ++i) d.index_pixels()[i] = std::uint8_t(10 + i % 236);  // animated entries
  const std::vector<std::uint8_t> before(d.index_pixels(), d.index_pixels() + n);
  with(VK_MENU, 'Z', 'z');  // the probe reads the screen with the dialog up
  press(VK_ESCAPE);
  run();
  ASSERT_EQ(during.size(), n);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (during[i] == before[i]) continue;
    ++changed;
    ASSERT_TRUE(reserved(during[i])) << "pixel " << i << " is " << int(during[i]);
  }
  EXPECT_GT(changed, n / 20) << "the dialog was drawn";
  EXPECT_TRUE(std::equal(before.begin(), before.end(), d.index_pixels())) << "the picture beneath came back";
}

TEST_F(DialogTest, APasswordFieldShowsOnlyItsCharacterWhateverIsTyped) {
  std::vector<std::vector<std::uint8_t>> shots;
  for (const char* text : {"abc", "xyz", "xyz"}) {
    const bool masked = shots.size() < 2;
    on_init = [text, masked](Hwnd dialog) {
      if (masked) send_dlg_item_message(dialog, id_edit, EM_SETPASSWORDCHAR, '*', 0);
      type(text);
      with(VK_MENU, 'Z', 'z');
      press(VK_ESCAPE);
    };
    run();
    shots.push_back(during);
  }
  EXPECT_EQ(shots[0], shots[1]) << "masked, abc and xyz look alike";
  EXPECT_NE(shots[1], shots[2]) << "unmasked, they differ from the masked field";
}

TEST_F(DialogTest, MessageBoxIsModalOverTheDialogAndAnswersOk) {
  static int answer = 0;
  static std::vector<int> seen;
  seen.clear();
  with(VK_MENU, 'A', 'a');  // Apply shows the box
  press('A', 'a');          // the box has the keys now: Apply is not pressed again
  press(VK_RETURN);         // OK closes the box
  press(VK_ESCAPE);         // and the dialog has them back
  const int result =
      dialog_box(1, "test", 0, [](Hwnd dialog, std::uint16_t m, std::uint16_t w, std::int32_t) -> std::int32_t {
        if (m != WM_COMMAND) return m == WM_INITDIALOG;
        seen.push_back(w);
        if (w == id_apply) answer = message_box(dialog, "Careful now", "Note", MB_OK | MB_ICONHAND);
        if (w == IDCANCEL) end_dialog(dialog, 0);
        return 1;
      });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(seen, (std::vector<int>{id_apply, IDCANCEL}));
}

// A dialog that repaints while another stands in front of it (here its
// caption, gone inactive) paints every pixel that shows of it, as it does
// with nothing in front. The front one is narrower and taller, so that its
// sides cross the caption behind.
TEST_F(DialogTest, ADialogBehindAnotherPaintsAllThatShowsOfIt) {
  static constexpr ControlTemplate front_controls[] = {
      {ControlKind::push_button, IDCANCEL, "Cancel", 10, 10, 40, 14, 0}};
  static constexpr DialogTemplate both[] = {templates[0],
                                            {"FRONT", "Front", 100, 140, WS_SYSMENU, front_controls, 1}};
  install_dialog_resources(both, std::size(both));
  static Hwnd back;
  static Rect back_rect, front_rect;
  static std::vector<std::uint8_t> behind, alone;
  const auto screen = [] {
    const Display& d = display();
    return std::vector<std::uint8_t>(d.index_pixels(),
                                     d.index_pixels() + std::size_t(d.width()) * d.height());
  };
  back = 0;
  behind.clear();
  alone.clear();
  with(VK_MENU, 'Z', 'z');  // the probe opens the front dialog
  fake->later([screen] {
    get_window_rect(back, &back_rect);
    get_window_rect(get_active_window(), &front_rect);
    behind = screen();
  });
  press(VK_ESCAPE);  // closes the front dialog
  fake->later([this] {
    // Another window of the program, beside the dialog, takes the activation.
    show_window(keeper_, SW_SHOWNORMAL);
    set_active_window(keeper_);
  });
  fake->later([screen] { alone = screen(); });
  fake->later([] { post_message(back, WM_COMMAND, IDCANCEL, 0); });
  dialog_box(1, "test", 0, [](Hwnd dialog, std::uint16_t m, std::uint16_t w, std::int32_t) -> std::int32_t {
    if (m == WM_INITDIALOG) back = dialog;
    if (m == WM_COMMAND && w == IDCANCEL) end_dialog(dialog, 0);
    if (m == WM_COMMAND && w == id_probe)
      dialog_box(1, "front", dialog,
                 [](Hwnd front, std::uint16_t message, std::uint16_t id, std::int32_t) -> std::int32_t {
                   if (message == WM_COMMAND && id == IDCANCEL) end_dialog(front, 0);
                   return message == WM_INITDIALOG || message == WM_COMMAND;
                 });
    return m == WM_INITDIALOG || m == WM_COMMAND;
  });
  ASSERT_FALSE(behind.empty());
  ASSERT_EQ(alone.size(), behind.size());
  ASSERT_TRUE(front_rect.left > back_rect.left && front_rect.right < back_rect.right &&
              front_rect.top < back_rect.top && front_rect.bottom > back_rect.bottom)
      << "the front dialog does not cross the one behind";
  const int width = display().width();
  int shown = 0, covered_differs = 0;
  for (int y = back_rect.top; y < back_rect.bottom; ++y)
    for (int x = back_rect.left; x < back_rect.right; ++x) {
      const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
      if (x >= front_rect.left && x < front_rect.right) {
        covered_differs += behind[at] != alone[at];
        continue;
      }
      ++shown;
      ASSERT_EQ(int(behind[at]), int(alone[at])) << "at " << x << "," << y << " beside the front dialog";
    }
  EXPECT_GT(shown, 0);
  EXPECT_GT(covered_differs, 0) << "the front dialog was not drawn";
}

// A point of the control that the front window (a message box) leaves
// uncovered.
Point uncovered(Hwnd control) {
  Rect r, front;
  get_window_rect(control, &r);
  get_window_rect(get_active_window(), &front);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (x < front.left || x >= front.right || y < front.top || y >= front.bottom)
        return Point{std::int16_t(x), std::int16_t(y)};
  ADD_FAILURE() << "the control is all covered";
  return Point{};
}

TEST_F(DialogTest, AMessageBoxKeepsTheMouseFromTheDialogBeneath) {
  static std::vector<int> seen;
  static unsigned box_after = 0;
  static Hwnd main_dialog = 0;
  for (const int target : {id_apply, id_box, IDCANCEL}) {
    seen.clear();
    fake->beeps = 0;
    static int aim;
    aim = target;
    with(VK_MENU, 'A', 'a');  // Apply shows the box
    fake->later([] {
      const Point p = uncovered(get_dlg_item(main_dialog, aim));
      input_mouse_move(p.x, p.y);
      input_mouse_button(Button::left, true);
      input_mouse_button(Button::left, false);
    });
    press(VK_RETURN);  // OK closes the box
    press(VK_ESCAPE);  // the dialog has the keys again
    dialog_box(1, "test", 0, [](Hwnd dialog, std::uint16_t m, std::uint16_t w, std::int32_t) -> std::int32_t {
      main_dialog = dialog;
      if (m != WM_COMMAND) return m == WM_INITDIALOG;
      seen.push_back(w);
      if (w == id_apply) message_box(dialog, "Careful now", "Note", MB_OK | MB_ICONHAND);
      if (w == IDCANCEL) {
        box_after = is_dlg_button_checked(dialog, id_box);
        end_dialog(dialog, 0);
      }
      return 1;
    });
    EXPECT_EQ(seen, (std::vector<int>{id_apply, IDCANCEL})) << "a click on control " << target;
    EXPECT_EQ(box_after, BST_UNCHECKED) << "a click on control " << target;
    EXPECT_EQ(fake->beeps, 1) << "a click on control " << target;
  }
}

TEST_F(DialogTest, AMessageBoxWrapsItsTextToTheScreen) {
  static Rect box;
  fake->later([] { get_window_rect(get_active_window(), &box); });
  press(VK_RETURN);
  show_window(keeper_, SW_SHOW);  // the box is drawn over a window of the program
  const std::string path = "/" + std::string(60, 'd') + "/" + std::string(50, 'e') + "/orvale";
  message_box(keeper_, ("To uninstall Orvale, delete the file " + path + ".").c_str(), "Uninstall", MB_OK);
  EXPECT_GE(box.left, 0);
  EXPECT_LE(box.right, display().width());
  EXPECT_GT(box.bottom - box.top, 60) << "more than one line";
}

TEST_F(DialogTest, DialogsScaleByAWholeFactorWithTheScreen) {
  const struct {
    int w, h, scale;
  } cases[] = {{640, 480, 1}, {1280, 720, 1}, {1920, 1080, 2}, {2560, 1440, 3}, {3840, 2160, 4}, {320, 200, 1}};
  int base_width = 0;
  for (const auto& c : cases) {
    display().reset(DisplaySpec{c.w, c.h, 8});
    EXPECT_EQ(dialog_scale(), c.scale) << c.w << "x" << c.h;
    static int width;
    on_init = [](Hwnd dialog) {
      Rect r;
      get_window_rect(dialog, &r);
      width = r.right - r.left;
      press(VK_ESCAPE);
    };
    run();
    if (c.scale == 1 && !base_width) base_width = width;
    EXPECT_EQ(width, base_width * c.scale) << c.w << "x" << c.h;
  }
}

TEST_F(DialogTest, ADialogWithoutTemplateIsNotShown) {
  EXPECT_EQ(dialog_box(1, "NO_SUCH", 0, proc), -1);
  EXPECT_FALSE(end_dialog(0, 1));
  EXPECT_TRUE(commands.empty());
}

}  // namespace
