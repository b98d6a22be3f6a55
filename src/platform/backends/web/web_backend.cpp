// The web backend: the page's clock, waits that give the browser its turn,
// and the browser's keyboard and mouse mapped as the sdl backend maps them,
// so that the saver wakes and takes hot keys the same way; web_present shows
// the display.
#include "platform/backends/web/web_backend.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/backends/web/web_present.h"
#include "platform/display/display.h"
#include "platform/kernel/text.h"
#include "platform/types.h"
#include "platform/window_manager/input.h"

namespace plat {

namespace {

// A drawing loop that never waits still hands the browser its turn this
// often, by the clock: a turn costs a few milliseconds (a timer nested in
// timers waits at least 4 ms), so yielding per drawing call would stall it.
constexpr std::uint64_t yield_period_us = 50'000;

// A window being dragged to another size reports many sizes a second; the
// display follows once it has kept one this long.
constexpr std::uint64_t resize_settle_us = 250'000;
// A size refused (a dialog is up) is offered again this often.
constexpr std::uint64_t resize_retry_us = 500'000;

struct NamedCode {
  const char* code;
  std::uint16_t vk;
};

// Keys by the `code` of the browser's key events (the key's place, not its
// character).
constexpr NamedCode named_codes[] = {
    {"Backspace", VK_BACK},       {"Tab", VK_TAB},
    {"Enter", VK_RETURN},         {"NumpadEnter", VK_RETURN},
    {"ShiftLeft", VK_SHIFT},      {"ShiftRight", VK_SHIFT},
    {"ControlLeft", VK_CONTROL},  {"ControlRight", VK_CONTROL},
    {"AltLeft", VK_MENU},         {"AltRight", VK_MENU},
    {"Pause", VK_PAUSE},          {"CapsLock", VK_CAPITAL},
    {"Escape", VK_ESCAPE},        {"Space", VK_SPACE},
    {"PageUp", VK_PRIOR},         {"PageDown", VK_NEXT},
    {"End", VK_END},              {"Home", VK_HOME},
    {"ArrowLeft", VK_LEFT},       {"ArrowUp", VK_UP},
    {"ArrowRight", VK_RIGHT},     {"ArrowDown", VK_DOWN},
    {"Insert", VK_INSERT},        {"Delete", VK_DELETE},
    {"Minus", VK_OEM_MINUS},      {"NumpadSubtract", VK_OEM_MINUS},
    {"Equal", VK_OEM_PLUS},       {"NumpadAdd", VK_OEM_PLUS},
};

// The one character a key event's `key` names, or 0 for a name such as
// "Shift" or "Dead".
char32_t single_char(std::string_view key) {
  char32_t c = 0;
  if (key.empty() || utf8_decode(key, &c) != key.size()) return 0;
  return c >= 0x20 && c != 0x7F ? c : 0;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Letters by the layout's character, as the sdl backend has them by keysym;
// digits, function keys and the named keys by their place.
std::uint16_t vk_of(std::string_view code, std::string_view key) {
  const char32_t c = single_char(key);
  if (c >= 'a' && c <= 'z') return std::uint16_t(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return std::uint16_t(c);
  if (code.size() == 4 && starts_with(code, "Key") && code[3] >= 'A' && code[3] <= 'Z') return code[3];
  if (code.size() == 6 && starts_with(code, "Digit") && code[5] >= '0' && code[5] <= '9') return code[5];
  if (code.size() == 7 && starts_with(code, "Numpad") && code[6] >= '0' && code[6] <= '9') return code[6];
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    for (char d : code.substr(1)) n = d >= '0' && d <= '9' ? n * 10 + (d - '0') : 99;
    if (n >= 1 && n <= 12) return std::uint16_t(VK_F1 + n - 1);
  }
  for (const NamedCode& k : named_codes)
    if (code == k.code) return k.vk;
  // Any other key that stands for a character.
  return c ? VK_OEM_OTHER : 0;
}

// The character a key press makes, as the browser names it. The platform's
// keyboard driver adds what the old one made by itself (Esc, Enter, Tab,
// Backspace, the control characters of Ctrl+letter); with Ctrl held no other
// key makes one.
char32_t char_of(const EmscriptenKeyboardEvent& e) { return e.ctrlKey ? 0 : single_char(e.key); }

struct Event {
  enum class Kind { key, move, button, activate, resize };
  Kind kind = Kind::key;
  std::uint16_t vk = 0;
  bool down = false;  // key, button; activate: gained
  char32_t ch = 0;
  double x = 0;
  double y = 0;
  Button button = Button::left;
};

// Sleeps in the browser's event loop for `ms` or until web_wake, whichever
// comes first. The wake only settles a promise, whose waiter runs once the
// event handler that woke it has returned.
EM_ASYNC_JS(void, web_sleep, (int ms), {
  await new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      Module['orvaleWake'] = null;
      resolve();
    };
    const timer = setTimeout(done, ms);
    Module['orvaleWake'] = done;
  });
});

EM_JS(void, web_wake, (), {
  if (Module['orvaleWake']) Module['orvaleWake']();
});

EM_JS(void, web_show_cursor, (int visible), {
  document.body.style.cursor = visible ? "" : "none";
  Module['canvas'].style.cursor = visible ? "" : "none";
});

EM_JS(void, web_alert, (const char* caption, const char* text), {
  alert(UTF8ToString(caption) + '\n\n' + UTF8ToString(text));
});

class WebBackend final : public Backend {
 public:
  explicit WebBackend(bool follow_page) : start_ms_(emscripten_get_now()), follow_page_(follow_page) {}
  ~WebBackend() override { shutdown(); }

  void listen() {
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    const char* document = EMSCRIPTEN_EVENT_TARGET_DOCUMENT;
    emscripten_set_keydown_callback(window, this, true, on_key);
    emscripten_set_keyup_callback(window, this, true, on_key);
    emscripten_set_mousemove_callback(document, this, true, on_mouse);
    emscripten_set_mousedown_callback(document, this, true, on_mouse);
    emscripten_set_mouseup_callback(document, this, true, on_mouse);
    emscripten_set_focus_callback(window, this, true, on_focus);
    emscripten_set_blur_callback(window, this, true, on_focus);
    emscripten_set_resize_callback(window, this, true, on_resize);
    emscripten_set_fullscreenchange_callback(document, this, true, on_fullscreen);
    listening_ = true;
  }

  std::uint64_t now_us() override {
    const double ms = emscripten_get_now() - start_ms_;
    return ms > 0 ? std::uint64_t(ms * 1000) : 0;
  }

  void pump() override {
    deliver();
    const std::uint64_t now = now_us();
    if (now - last_yield_us_ < yield_period_us) return;
    follow_page(now);
    presenter_.present_if_due(now);
    yield(0);
    deliver();
  }

  void wait(std::uint64_t until_us) override {
    for (;;) {
      if (deliver()) return;
      const std::uint64_t now = now_us();
      if (follow_page(now)) return;
      presenter_.present_if_due(now);
      if (now >= until_us) return;
      std::uint64_t deadline = until_us;
      if (presenter_.pending()) deadline = std::min(deadline, std::max(presenter_.next_present_us(), now));
      if (resize_due_us_) deadline = std::min(deadline, std::max(resize_due_us_, now));
      // Timers wake no earlier than asked, so the wait rounds up and the
      // clock's next tick is never missed by a sleep cut short.
      yield(std::uint32_t(std::min<std::uint64_t>((deadline - now) / 1000 + 1, 1u << 30)));
    }
  }

  void present() override { presenter_.request(); }

  void set_cursor_visible(bool visible) override { web_show_cursor(visible); }

  void set_view(const Rect* area, const char* title) override {
    presenter_.set_area(area, title);
    framed_ = area != nullptr;
    anchor_ = true;
  }

  int message_box(const char* caption, const char* text, unsigned) override {
    web_alert(caption ? caption : "", text ? text : "");
    return IDOK;
  }

  void shutdown() override {
    if (listening_) emscripten_html5_remove_all_event_listeners();
    listening_ = false;
  }

  bool headless() const override { return false; }

 private:
  // Once the page has kept a new size a moment, the display takes it in
  // physical pixels, so that the picture stays sharp; true when it did.
  // Dialogs shown alone keep the display they sit on.
  bool follow_page(std::uint64_t now) {
    if (!resize_due_us_ || now < resize_due_us_) return false;
    resize_due_us_ = 0;
    if (!follow_page_ || framed_) return false;
    const DisplaySpec page = web_page_display();
    if (page.width == display().width() && page.height == display().height()) return false;
    if (!input_screen_size(page.width, page.height)) {
      resize_due_us_ = now + resize_retry_us;
      return false;
    }
    // The picture under the pointer changed: its next move only places it.
    anchor_ = true;
    presenter_.page_resized();
    return true;
  }

  void yield(std::uint32_t ms) {
    web_sleep(int(ms));
    last_yield_us_ = now_us();
  }

  void add(const Event& event) {
    queue_.push_back(event);
    web_wake();
  }

  static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    const std::uint16_t vk = vk_of(e->code, e->key);
    if (vk == 0) return false;  // not a key of ours: the browser's to handle
    Event event;
    event.kind = Event::Kind::key;
    event.vk = vk;
    event.down = down;
    event.ch = down ? char_of(*e) : 0;
    static_cast<WebBackend*>(self)->add(event);
    // Taken from the browser: F5 must not reload the page, nor Tab leave it.
    return true;
  }

  static EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* self) {
    Event event;
    event.x = double(e->clientX);
    event.y = double(e->clientY);
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
      event.kind = Event::Kind::move;
    } else {
      static constexpr Button buttons[] = {Button::left, Button::middle, Button::right};
      if (e->button > 2) return false;
      event.kind = Event::Kind::button;
      event.button = buttons[e->button];
      event.down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    }
    static_cast<WebBackend*>(self)->add(event);
    return false;
  }

  static EM_BOOL on_focus(int type, const EmscriptenFocusEvent*, void* self) {
    Event event;
    event.kind = Event::Kind::activate;
    event.down = type == EMSCRIPTEN_EVENT_FOCUS;
    static_cast<WebBackend*>(self)->add(event);
    return false;
  }

  static EM_BOOL on_resize(int, const EmscriptenUiEvent*, void* self) {
    Event event;
    event.kind = Event::Kind::resize;
    static_cast<WebBackend*>(self)->add(event);
    return false;
  }

  static EM_BOOL on_fullscreen(int, const EmscriptenFullscreenChangeEvent*, void* self) {
    return on_resize(0, nullptr, self);
  }

  // Feeds what the callbacks queued into the platform; true when there was
  // input. The callbacks run while the program sleeps, and only queue, so
  // that nothing in the platform changes under a sleeping caller.
  bool deliver() {
    if (queue_.empty()) return false;
    bool input = false;
    // Taken out first: nothing below sleeps, but the list must not grow
    // while it is walked.
    delivering_.swap(queue_);
    for (const Event& e : delivering_) {
      switch (e.kind) {
        case Event::Kind::key:
          input_key(e.vk, e.down, e.ch);
          break;
        case Event::Kind::move: {
          presenter_.lay_out_if_due();
          const Point at = presenter_.to_display(e.x, e.y);
          // The first move after the page was laid out afresh only tells
          // where the pointer is: the picture moved, not the mouse.
          // It reaches the program as a slow movement from where the
          // program last had it, so that it is never taken for a jump;
          // until a window of the program is there, every move only tells.
          if (anchor_) {
            anchor_ = !input_cursor_found(at.x, at.y);
          } else {
            input_mouse_move(at.x, at.y);
          }
          break;
        }
        case Event::Kind::button:
          input_mouse_button(e.button, e.down);
          break;
        case Event::Kind::activate:
          if (e.down == active_) continue;
          active_ = e.down;
          input_activate(e.down);
          break;
        case Event::Kind::resize:
          presenter_.page_resized();
          anchor_ = true;
          resize_due_us_ = now_us() + resize_settle_us;
          continue;
      }
      input = true;
    }
    delivering_.clear();
    return input;
  }

  WebPresenter presenter_;
  std::vector<Event> queue_;
  std::vector<Event> delivering_;
  double start_ms_;
  std::uint64_t last_yield_us_ = 0;
  std::uint64_t resize_due_us_ = 0;  // when the display is to follow the page; 0: not
  bool follow_page_;                 // false: the display keeps the size it was given
  bool framed_ = false;              // dialogs shown alone
  bool listening_ = false;
  bool anchor_ = true;  // where the pointer is, nobody knows yet
  bool active_ = true;
};

EM_JS(void, web_page_pixels, (double* width, double* height), {
  const ratio = window.devicePixelRatio || 1;
  HEAPF64[width >> 3] = Math.round(window.innerWidth * ratio);
  HEAPF64[height >> 3] = Math.round(window.innerHeight * ratio);
});

}  // namespace

DisplaySpec web_page_display() {
  double w = 0, h = 0;
  web_page_pixels(&w, &h);
  DisplaySpec spec;
  spec.width = std::clamp(int(w), 1, Display::max_side);
  spec.height = std::clamp(int(h), 1, Display::max_side);
  spec.bits = 8;
  return spec;
}

std::unique_ptr<Backend> make_web_backend(bool follow_page) {
  auto backend = std::make_unique<WebBackend>(follow_page);
  backend->listen();
  return backend;
}

std::unique_ptr<Backend> make_fallback_backend() { return make_web_backend(false); }

}  // namespace plat
