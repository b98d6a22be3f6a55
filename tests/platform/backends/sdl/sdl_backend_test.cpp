// The sdl backend's input translation and presenting, on SDL's dummy video
// driver: events are pushed into SDL's queue as the X11 driver would make
// them, and the messages the platform queues are read back.
#include "platform/backends/sdl/sdl_backend.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/display/display.h"
#include "platform/user.h"
#include "platform/window_manager/input.h"

using namespace plat;

namespace {

constexpr const char* test_class = "SdlBackendTestClass";
constexpr Hinstance instance = 9;

std::int32_t proc(Hwnd h, std::uint16_t m, std::uint16_t w, std::int32_t l) {
  return def_window_proc(h, m, w, l);
}

struct Seen {
  std::uint16_t message;
  std::uint16_t wparam;
  bool operator==(const Seen&) const = default;
};

// Prints in hexadecimal, as message numbers are usually written, then sets the stream back to
// decimal for whatever follows.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{0x" << std::hex << s.message << ", 0x" << s.wparam << std::dec << "}";
}

// SDL_PushEvent() returns 1 only when the event was queued: 0 means it was filtered out, and a
// negative value is an error.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  push(e);
}
void down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) { key(SDL_KEYDOWN, sym, mod); }
void up(SDL_Keycode sym, Uint16 mod = KMOD_NONE) { key(SDL_KEYUP, sym, mod); }

void text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event was zeroed and the last byte is left alone, so the text stays terminated even when
  // it is cut.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  push(e);
}

class SdlBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL picks its video driver when it is initialised, so this has to come before the backend is
    // made.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SdlOptions options;
    options.spec = DisplaySpec{64, 48, 8};
    auto made = make_sdl_backend(options);
    ASSERT_TRUE(made) << options.error;
    ASSERT_EQ(options.spec.width, 64) << "a size given is kept";
    display().reset(options.spec);
    set_backend(std::move(made));

    WndClass cls;
    cls.proc = proc;
    cls.instance = instance;
    cls.class_name = test_class;
    register_class(cls);
    // The window covers the whole 64 x 48 screen, so every mouse position falls on it, and as a
    // popup it has no frame to take clicks.
    hwnd_ = create_window_ex(0, test_class, "t", WS_POPUP, 0, 0, 64, 48, 0, 0, instance, nullptr);
    ASSERT_NE(hwnd_, 0u);
    show_window(hwnd_, SW_SHOW);
    set_active_window(hwnd_);
    set_focus(hwnd_);
    input_mouse_move(10, 10);
    // Drains what creating, showing and focusing the window queued, so that a test reads only
    // messages caused by its own events.
    take();
  }

  void TearDown() override {
    if (hwnd_) destroy_window(hwnd_);
    input_activate(false);
    // Reading the queue goes through backend().wait(), so this must happen before the backend is
    // shut down and taken away.
    take();
    backend().shutdown();
    set_backend(nullptr);
    unsetenv("SDL_VIDEODRIVER");
  }

  // Lets the backend take in what SDL holds, then reads the platform's
  // queue as a message loop would, characters included; paints aside.
  std::vector<Seen> take() {
    backend().wait(backend().now_us() + 50'000);
    std::vector<Seen> out;
    Msg m;
    while (peek_message(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message == WM_PAINT) {
        // WM_PAINT is made anew for as long as the window has an invalid area. Without this the
        // loop would not end.
        validate_rect(m.hwnd, nullptr);
        continue;
      }
      if (m.message != WM_MOUSEMOVE || moves_) out.push_back({m.message, m.wparam});
      // Queues the WM_CHAR that belongs to a key press, to be picked up on a later turn of this
      // loop. The messages are not dispatched, so no window procedure acts on them.
      translate_message(m);
    }
    return out;
  }

  Hwnd hwnd_ = 0;
  bool moves_ = false;
};

TEST_F(SdlBackendTest, KeyPressesCarryTheirCharacters) {
  struct Case {
    const char* name;
    std::vector<Seen> expected;
    void (*events)();
  };
  const Case cases[] = {
      {"a letter and its text join into one press",
       {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}},
       [] {
         // SDL reports the key and its text as two events, and the backend has to join them:
         // handled apart, they would give two presses.
         down(SDLK_a);
         text("a");
         up(SDLK_a);
       }},
      {"the layout's character, not the key's: the 2 key of a French keyboard",
       {{WM_KEYDOWN, '2'}, {WM_CHAR, 0xE9}},
       [] {
         // The UTF-8 bytes C3 A9 are U+00E9, so the press keeps the key code '2' while the
         // character is 0xE9.
         down(SDLK_2);
         text("\xC3\xA9");
       }},
      {"the text decides the character: Shift+1",
       {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, '1'}, {WM_CHAR, '!'}, {WM_KEYUP, '1'}, {WM_KEYUP, VK_SHIFT}},
       [] {
         down(SDLK_LSHIFT);
         down(SDLK_1, KMOD_LSHIFT);
         text("!");
         up(SDLK_1, KMOD_LSHIFT);
         up(SDLK_LSHIFT);
       }},
      {"keys without text make their control characters",
       {{WM_KEYDOWN, VK_ESCAPE},
        {WM_CHAR, 0x1B},
        {WM_KEYDOWN, VK_RETURN},
        {WM_CHAR, '\r'},
        {WM_KEYDOWN, VK_TAB},
        {WM_CHAR, '\t'},
        {WM_KEYDOWN, VK_BACK},
        {WM_CHAR, 0x08}},
       [] {
         // No text events are pushed here, so the characters must come from the keys themselves.
         for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_RETURN, SDLK_TAB, SDLK_BACKSPACE}) down(k);
       }},
      {"Ctrl+letter",
       {{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'C'}, {WM_CHAR, 3}},
       [] {
         down(SDLK_LCTRL);
         down(SDLK_c, KMOD_LCTRL);
       }},
      {"keys that make nothing",
       {{WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_F1}, {WM_KEYDOWN, VK_PRIOR}},
       [] {
         for (SDL_Keycode k : {SDLK_LEFT, SDLK_F1, SDLK_PAGEUP}) down(k);
       }},
      {"system keys: Alt+key and F10",
       {{WM_SYSKEYDOWN, VK_MENU},
        {WM_SYSKEYDOWN, 'X'},
        {WM_SYSCHAR, 'x'},
        {WM_SYSKEYUP, 'X'},
        {WM_SYSKEYUP, VK_MENU},
        {WM_SYSKEYDOWN, VK_F10}},
       [] {
         down(SDLK_LALT);
         // Alt turns the press, its character and its release into their WM_SYS forms. F10 gets
         // the same treatment without Alt.
         down(SDLK_x, KMOD_LALT);
         text("x");
         up(SDLK_x, KMOD_LALT);
         up(SDLK_LALT);
         down(SDLK_F10);
       }},
      {"text of no key of its own, one press a character",
       {{WM_KEYDOWN, VK_OEM_OTHER},
        {WM_CHAR, 0xE9},
        {WM_KEYUP, VK_OEM_OTHER},
        {WM_KEYDOWN, VK_OEM_OTHER},
        {WM_CHAR, 0x20AC},
        {WM_KEYUP, VK_OEM_OTHER}},
       [] { text("\xC3\xA9\xE2\x82\xAC"); }},
      {"the second character of a text is a press of its own",
       {{WM_KEYDOWN, VK_OEM_PLUS},
        {WM_CHAR, '+'},
        {WM_KEYDOWN, VK_OEM_OTHER},
        {WM_CHAR, '+'},
        {WM_KEYUP, VK_OEM_OTHER}},
       [] {
         // The first '+' belongs to this key, which stays held and so has no release. The second
         // gets a press and release made up by the backend, although no such key event was pushed.
         down(SDLK_PLUS);
         text("++");
       }},
  };
  for (const Case& c : cases) {
    c.events();
    EXPECT_EQ(take(), c.expected) << c.name;
    input_activate(false);  // nothing stays held into the next case
    take();
  }
}

TEST_F(SdlBackendTest, MouseAndWindowManagerRequests) {
  moves_ = true;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 30;
  e.motion.y = 20;
  push(e);
  e = SDL_Event{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 500;  // beyond the screen: its edge
  e.motion.y = -5;
  push(e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  push(e);
  // Only the type changes, so the release names the same right button as the press.
  e.type = SDL_MOUSEBUTTONUP;
  push(e);
  std::vector<Seen> seen = take();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(seen[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(seen[2].message, WM_RBUTTONDOWN);
  EXPECT_EQ(seen[3].message, WM_RBUTTONUP);
  Point at;
  get_cursor_pos(&at);
  // The position is clamped to the screen: 500 becomes 63, the last of 64 columns, and -5 becomes
  // row 0.
  EXPECT_EQ(at.x, 63);
  EXPECT_EQ(at.y, 0);

  e = SDL_Event{};
  e.type = SDL_QUIT;
  push(e);
  // Closing is passed on as a request for the program to handle. The backend itself neither
  // destroys the window nor ends the run.
  EXPECT_EQ(take(), (std::vector<Seen>{{WM_SYSCOMMAND, SC_CLOSE}}));
}

TEST_F(SdlBackendTest, PresentsOnlyWhatChangedAfterBeingAsked) {
  // Nothing is shown before the platform asks: a run that ends at once
  // never brings a window up.
  display().mark_dirty();
  backend().pump();
  // Both ways of handing control to the backend are tried, and neither may clear the dirty mark
  // while present() has not been called.
  backend().wait(backend().now_us() + 1000);
  EXPECT_TRUE(display().dirty());

  backend().present();
  backend().wait(backend().now_us() + 50'000);
  EXPECT_FALSE(display().dirty()) << "shown within a refresh";

  // From then on a change shows by itself, at the next refresh.
  display().mark_dirty();
  // There is no second present() here: the first request holds for later changes, and 50 ms leaves
  // about three refreshes at 60 Hz.
  backend().wait(backend().now_us() + 50'000);
  EXPECT_FALSE(display().dirty());
}

}  // namespace
