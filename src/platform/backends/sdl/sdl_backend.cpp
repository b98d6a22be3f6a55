// The sdl backend: real keyboard and mouse, the real clock and the signals
// that end the program; sdl_present shows the emulated display.
#include "platform/backends/sdl/sdl_backend.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/sdl/sdl_fps.h"
#include "platform/backends/sdl/sdl_present.h"
#include "platform/backends/sdl/x11_guard.h"
#include "platform/dialog_manager/font.h"
#include "platform/types.h"
#include "platform/window_manager/input.h"

namespace plat {

namespace {

// How long a termination request may wait for the drawing thread (stuck in
// a message box, say) before the watcher ends the program itself.
constexpr long termination_grace_s = 2;

std::uint16_t vk_of(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return std::uint16_t('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return std::uint16_t(key);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return std::uint16_t('1' + (key - SDLK_KP_1));
  if (key >= SDLK_F1 && key <= SDLK_F12) return std::uint16_t(VK_F1 + (key - SDLK_F1));
  switch (key) {
    case SDLK_KP_0:
      return '0';
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    case SDLK_PAUSE:
      return VK_PAUSE;
    case SDLK_CAPSLOCK:
      return VK_CAPITAL;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_END:
      return VK_END;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_INSERT:
      return VK_INSERT;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return VK_OEM_MINUS;
    case SDLK_EQUALS:
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
      return VK_OEM_PLUS;
    default:
      break;
  }
  // Any other key of the layout that stands for a character.
  if (!(key & SDLK_SCANCODE_MASK) && key >= ' ') return VK_OEM_OTHER;
  return 0;
}

// The character of a key press for which no text arrives: the control
// characters the old keyboard driver made.
char32_t control_char(SDL_Keycode key, std::uint16_t mod) {
  switch (key) {
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return '\r';
    case SDLK_TAB:
      return '\t';
    case SDLK_BACKSPACE:
      return 0x08;
    default:
      break;
  }
  if ((mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) return char32_t(key - SDLK_a + 1);
  return 0;
}

// Decodes one UTF-8 character at `*p` and moves past it; malformed bytes
// stand for themselves so that nothing typed is lost.
char32_t next_utf8(const char*& p) {
  auto byte = [](const char* q) { return std::uint8_t(*q); };
  std::uint8_t b0 = byte(p);
  int extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
  char32_t c = extra == 3 ? b0 & 0x07 : extra == 2 ? b0 & 0x0F : extra == 1 ? b0 & 0x1F : b0;
  for (int i = 1; i <= extra; ++i) {
    if ((byte(p + i) & 0xC0) != 0x80) {
      ++p;
      return b0;
    }
    c = c << 6 | (byte(p + i) & 0x3F);
  }
  p += 1 + extra;
  return c;
}

// Waits for SIGTERM, SIGINT and SIGHUP on a thread of its own, so that a request to
// end wakes the drawing thread's wait at once: nothing async-signal-unsafe
// ever runs in a signal handler, and an idle saver keeps sleeping in its wait.
class SignalWatcher {
 public:
  // Must come before SDL starts threads of its own, so that they inherit
  // the mask and only the watcher ever takes these signals.
  void block() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGINT);
    // The terminal or the session going away asks the same.
    sigaddset(&set_, SIGHUP);
    blocked_ = pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
  }

  // Undoes block when the backend could not start.
  void unblock() {
    if (blocked_ && !thread_.joinable()) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    blocked_ = false;
  }

  bool start(Uint32 wake_event) {
    if (!blocked_) return false;
    wake_event_ = wake_event;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  // The signals stay blocked: the process ends next, and a late SIGTERM
  // must not turn a clean exit into a killed one.
  void stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }

  bool requested() const { return requested_; }
  const std::atomic<bool>* request_flag() const { return &requested_; }

 private:
  void run() {
    int sig = 0;
    if (sigwait(&set_, &sig) != 0 || stopping_) return;
    requested_ = true;
    SDL_Event event{};
    event.type = wake_event_;
    SDL_PushEvent(&event);
    timespec grace{termination_grace_s, 0};
    if (sigtimedwait(&set_, nullptr, &grace) >= 0 && stopping_) return;
    if (stopping_) return;
    std::fflush(nullptr);
    std::_Exit(0);
  }

  sigset_t set_{};
  sigset_t old_{};
  bool blocked_ = false;
  Uint32 wake_event_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> requested_{false};
};

class SdlBackend final : public Backend {
 public:
  ~SdlBackend() override { shutdown(); }

  bool open(SdlOptions& options) {
    watcher_.block();
    bool ok = start(options);
    if (!ok) {
      const char* why = SDL_GetError();
      options.error = why && *why ? why : "no display";
      shutdown();
      watcher_.unblock();
    }
    return ok;
  }

  std::uint64_t now_us() override {
    auto span = std::chrono::steady_clock::now() - start_;
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(span).count());
  }

 private:
  bool start(SdlOptions& options) {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // One upload of a whole frame 18 times a second is all the presenting
    // there is; the software renderer does it with a shared-memory image,
    // while OpenGL without a GPU (llvmpipe) costs half a core for it. The
    // environment can still ask for another driver.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // Left to itself, SDL tries Wayland after X, and the Wayland library
    // complains on standard error when XDG_RUNTIME_DIR is not set. Without a
    // Wayland display to reach, X is the only driver that can show anything.
    auto set = [](const char* name) { return SDL_getenv(name) && *SDL_getenv(name); };
    if (!set("SDL_VIDEODRIVER") && (!set("WAYLAND_DISPLAY") || !set("XDG_RUNTIME_DIR")))
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    sdl_up_ = true;
    // Without a display SDL falls back on drivers that show nothing; a saver
    // drawing there would run unseen for good. They count only when asked for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible =
        driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
    if (invisible && !SDL_getenv("SDL_VIDEODRIVER")) {
      SDL_SetError("only the %s video driver is available", driver);
      return false;
    }
    x11_ = driver && std::strcmp(driver, "x11") == 0;
    if (x11_) {
      x11_install_handlers();
      x11_set_end_requested(watcher_.request_flag());
    }

    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return false;
    // SDL lists the primary monitor first.
    std::vector<Rect> monitors;
    for (int i = 0; i < std::max(SDL_GetNumVideoDisplays(), 1); ++i) {
      SDL_Rect b{0, 0, mode.w, mode.h};
      if (SDL_GetDisplayBounds(i, &b) != 0 && i > 0) continue;
      monitors.push_back(Rect{b.x, b.y, b.x + b.w, b.y + b.h});
    }
    presenter_.set_monitors(distinct_monitors(monitors), options.layout, mode.refresh_rate);

    foreign_ = options.foreign_window != 0 || options.root_window;
    int width = 0;
    int height = 0;
    if (foreign_) {
      if (!adopt(options)) return false;
      presenter_.window_size(&width, &height);
      if (width <= 0 || height <= 0) return false;
      width = std::min(width, Display::max_side);
      height = std::min(height, Display::max_side);
    } else {
      presenter_.display_size(&width, &height);
    }
    if (options.spec.width <= 0 || options.spec.height <= 0) {
      options.spec.width = width;
      options.spec.height = height;
    }

    // SDL ends a wait for events by sending an X event to its newest window,
    // and X hands such an event to the window's maker: for a window handed
    // over that is xscreensaver, so a request to end would wait for the next
    // frame. A hidden window of our own takes those events.
    if (foreign_) wake_window_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (options.show_fps) {
      fps_ = std::make_unique<FpsOverlay>(default_font());
      presenter_.set_fps(fps_.get());
    }
    wake_event_ = SDL_RegisterEvents(1);
    return wake_event_ != Uint32(-1) && watcher_.start(wake_event_);
  }

 public:
  void pump() override {
    end_if_asked();
    std::uint64_t now = now_us();
    // The drawing loop looks for messages between segments; asking the X
    // server that often would cost more than the drawing.
    if (now - last_poll_us_ >= 1000 || last_poll_us_ == 0) {
      last_poll_us_ = now;
      drain(nullptr);
      end_if_asked();
    }
    show(now);
  }

  void wait(std::uint64_t until_us) override {
    for (;;) {
      end_if_asked();
      std::uint64_t now = now_us();
      show(now);
      if (now >= until_us) return;
      std::uint64_t deadline = until_us;
      if (presenter_.pending()) deadline = std::min(deadline, presenter_.next_present_us());
      if (guard_.holding()) deadline = std::min(deadline, now + X11Guard::check_period_us);
      if (fps_) deadline = std::min(deadline, fps_->meter().next_update_us());
      std::uint64_t span_ms = (deadline > now ? deadline - now + 999 : 1000) / 1000;
      int timeout_ms = int(std::clamp<std::uint64_t>(span_ms, 1, 1u << 30));
      SDL_Event event;
      fed_input_ = false;
      const bool woken = SDL_WaitEventTimeout(&event, timeout_ms) != 0;
      if (fps_) fps_->meter().waited(now_us() - now);
      if (woken) {
        drain(&event);
        last_poll_us_ = now_us();
        end_if_asked();
        if (fed_input_) return;
      }
    }
  }

  void present() override { presenter_.request(); }

  // The desktop's bell, through the window's X connection; none elsewhere.
  void beep() override { x11_bell(presenter_.window_of(0)); }

  void set_cursor_visible(bool visible) override {
    if (sdl_up_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

  void set_topmost(bool on) override { presenter_.set_topmost(on); }
  void set_view(const Rect* area, const char* title) override { presenter_.set_area(area, title); }

  void set_lock_mode(bool on) override {
    if (x11_ && !foreign_) guard_.set_hold(on);
  }

  int message_box(const char* caption, const char* text, unsigned flags) override {
    caption = caption ? caption : "";
    text = text ? text : "";
    Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
    switch (flags & 0xF0) {
      case MB_ICONHAND:
        kind = SDL_MESSAGEBOX_ERROR;
        break;
      case 0x30:
        kind = SDL_MESSAGEBOX_WARNING;
        break;  // the exclamation icon
      default:
        break;
    }
    // The box is a window of its own, which the grabs of a held screen
    // would keep from its input.
    guard_.suspend();
    if (!sdl_up_ || SDL_ShowSimpleMessageBox(kind, caption, text, presenter_.owner()) != 0) {
      std::fprintf(stderr, "%s: %s\n", caption, text);
    }
    guard_.resume();
    // The box had the input meanwhile; what the platform believes is held
    // down has been let go.
    return IDOK;
  }

  void shutdown() override {
    guard_.watch({}, false);
    presenter_.destroy();
    watcher_.stop();
    // Only once the watcher, which may be waking us through it, is gone.
    if (wake_window_) SDL_DestroyWindow(wake_window_);
    wake_window_ = nullptr;
    if (sdl_up_) SDL_Quit();
    sdl_up_ = false;
  }

  bool headless() const override { return false; }

  void report_pointer() {
    if (foreign_) return;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    Point at = presenter_.desktop_to_display(x, y);
    input_cursor_at(at.x, at.y);
  }

 private:
  // A window id handed over is looked up first: SDL would take a wrong one
  // for a window of its own and fail on it later.
  bool adopt(SdlOptions& options) {
    std::uint64_t id = options.foreign_window;
    std::string display;
    if (x11_ && id != 0 && !x11_window_exists(id, &display)) {
      SDL_SetError("no X window 0x%llx on display %s", static_cast<unsigned long long>(id), display.c_str());
      options.no_window = true;
      return false;
    }
    if (!presenter_.adopt(id)) return false;
    guard_.watch({presenter_.window_of(0)}, true);
    return true;
  }

  // Presents when due; a window of our own made meanwhile comes under
  // watch, and one destroyed from outside while the screen is held is made
  // again at the next present.
  void show(std::uint64_t now) {
    if (!x11_) {
      presenter_.present_if_due(now);
      return;
    }
    if (guard_.lost()) {
      guard_.forget_lost();
      presenter_.destroy();
      presenter_.request();
    }
    presenter_.present_if_due(now);
    if (!foreign_) {
      windows_.clear();
      for (std::size_t i = 0; SDL_Window* window = presenter_.window_of(i); ++i) windows_.push_back(window);
      if (windows_ != guard_.windows()) guard_.watch(windows_, false);
    }
    guard_.check(now);
  }

  void end_if_asked() {
    if (!watcher_.requested()) return;
    shutdown();
    std::fflush(nullptr);
    std::_Exit(0);
  }

  // Handles `first` (when given) and everything else that waits. A key
  // press and the text it makes arrive as two events, one after the other;
  // they are joined here into one key-down that carries its character.
  void drain(const SDL_Event* first) {
    SDL_Event event;
    if (first) handle(*first);
    while (SDL_PollEvent(&event)) handle(event);
    flush_key();
    if (focus_lost_) {
      focus_lost_ = false;
      if (!foreign_ && active_) feed([] { input_activate(false); });
      active_ = false;
    }
  }

  void handle(const SDL_Event& event) {
    guard_.handle(event);
    if (event.type == SDL_TEXTINPUT) {
      if (!foreign_) text(event.text.text);
      return;
    }
    flush_key();
    if (event.type == wake_event_) return;
    switch (event.type) {
      case SDL_QUIT:
        if (!foreign_) close_request();
        return;
      case SDL_WINDOWEVENT:
        window_event(event.window);
        return;
      default:
        break;
    }
    // A window xscreensaver hands over gets no input: waking and locking
    // are xscreensaver's.
    if (foreign_) return;
    switch (event.type) {
      case SDL_KEYDOWN: {
        std::uint16_t vk = vk_of(event.key.keysym.sym);
        pending_vk_ = vk ? vk : VK_OEM_OTHER;
        pending_ch_ = control_char(event.key.keysym.sym, event.key.keysym.mod);
        key_pending_ = vk != 0;
        break;
      }
      case SDL_KEYUP:
        if (std::uint16_t vk = vk_of(event.key.keysym.sym)) feed([&] { input_key(vk, false, 0); });
        break;
      case SDL_MOUSEMOTION: {
        Point at = presenter_.to_display(event.motion.windowID, event.motion.x, event.motion.y);
        feed([&] { input_mouse_move(at.x, at.y); });
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        Button button;
        switch (event.button.button) {
          case SDL_BUTTON_LEFT:
            button = Button::left;
            break;
          case SDL_BUTTON_RIGHT:
            button = Button::right;
            break;
          case SDL_BUTTON_MIDDLE:
            button = Button::middle;
            break;
          default:
            return;
        }
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        feed([&] { input_mouse_button(button, down); });
        break;
      }
      default:
        break;
    }
  }

  void window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
      case SDL_WINDOWEVENT_EXPOSED:
        presenter_.exposed(event.windowID);
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        presenter_.resized(event.windowID);
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        focus_lost_ = false;
        if (!foreign_ && !active_) feed([] { input_activate(true); });
        active_ = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        // The keyboard may only be going to another of our windows, whose
        // gain comes next: decided once everything waiting is handled.
        focus_lost_ = true;
        break;
      case SDL_WINDOWEVENT_CLOSE:
        if (!foreign_) close_request();
        break;
      default:
        break;
    }
  }

  void close_request() {
    feed([] { input_close_request(); });
  }

  void text(const char* utf8) {
    for (const char* p = utf8; *p;) {
      char32_t ch = next_utf8(p);
      if (key_pending_) {
        std::uint16_t vk = pending_vk_;
        key_pending_ = false;
        feed([&] { input_key(vk, true, ch); });
      } else {
        // Text without a key of its own (an input method, a compose
        // sequence): a press of "some character key".
        feed([&] {
          input_key(VK_OEM_OTHER, true, ch);
          input_key(VK_OEM_OTHER, false, 0);
        });
      }
    }
  }

  void flush_key() {
    if (!key_pending_) return;
    key_pending_ = false;
    std::uint16_t vk = pending_vk_;
    char32_t ch = pending_ch_;
    feed([&] { input_key(vk, true, ch); });
  }

  template <typename F>
  void feed(F&& f) {
    f();
    fed_input_ = true;
  }

  std::unique_ptr<FpsOverlay> fps_;  // before the presenter, which points to it
  SdlPresenter presenter_;
  bool sdl_up_ = false;
  bool active_ = false;
  bool focus_lost_ = false;
  bool foreign_ = false;
  SDL_Window* wake_window_ = nullptr;
  bool x11_ = false;
  X11Guard guard_;
  std::vector<SDL_Window*> windows_;  // kept to spare an allocation a look
  bool fed_input_ = false;
  std::uint64_t last_poll_us_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

  bool key_pending_ = false;
  std::uint16_t pending_vk_ = 0;
  char32_t pending_ch_ = 0;

  Uint32 wake_event_ = Uint32(-1);
  SignalWatcher watcher_;
};

}  // namespace

std::unique_ptr<Backend> make_sdl_backend(SdlOptions& options) {
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->open(options)) return nullptr;
  return backend;
}

void sdl_report_pointer(Backend& backend) {
  if (auto* sdl = dynamic_cast<SdlBackend*>(&backend)) sdl->report_pointer();
}

}  // namespace plat
