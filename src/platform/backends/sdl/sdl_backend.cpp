// The sdl backend: real keyboard and mouse, the real clock and the signals
// that end the program; sdl_present shows the emulated display, sdl_keys
// maps the keys, sdl_signals takes the requests to end.
#include "platform/backends/sdl/sdl_backend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/sdl/sdl_fps.h"
#include "platform/backends/sdl/sdl_keys.h"
#include "platform/backends/sdl/sdl_present.h"
#include "platform/backends/sdl/sdl_signals.h"
#include "platform/backends/sdl/x11_events.h"
#include "platform/backends/sdl/x11_exit.h"
#include "platform/backends/sdl/x11_hold.h"
#include "platform/backends/sdl/x11_screens.h"
#include "platform/backends/sdl/x11_window.h"
#include "platform/dialog_manager/font.h"
#include "platform/types.h"
#include "platform/window_manager/input.h"

namespace plat {

namespace {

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
    // The lines of a frame go as the X server's own drawing, some 40 KB at
    // 4K: Xlib's output buffer (16 KB unless set) would send them in three
    // writes, each waking the server, the dearest part of a frame. Read by
    // Xlib when SDL opens the display; a size the user set stays.
    setenv("XLIBBUFFERSIZE", "256", 0);
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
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
    wayland_ = driver && std::strcmp(driver, "wayland") == 0;
    if (x11_) {
      // One upload of a whole frame 18 times a second is all the presenting
      // there is; the software renderer does it with a shared-memory image,
      // while OpenGL without a GPU (llvmpipe) costs half a core for it. The
      // environment can still ask for another driver. Wayland has no
      // surface of SDL's own: there SDL's window surface is a texture.
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    layout_ = options.layout;
    refresh_hz_ = mode.refresh_rate;
    presenter_.set_monitors(distinct_monitors(monitors), layout_, refresh_hz_);
    monitors_ = monitors;

    foreign_ = options.foreign_window != 0 || options.root_window;
    int width = 0;
    int height = 0;
    if (foreign_) {
      if (!adopt(options)) return false;
      presenter_.window_size(&width, &height);
      if (width <= 0 || height <= 0) return false;
      // Under xscreensaver each monitor has a window, and a copy, of its
      // own: for the primary monitor only, the copies on the others leave
      // their windows black. (The root window covers them all.)
      blank_ = options.layout == MonitorLayout::primary && options.foreign_window != 0 &&
               !centred_on(presenter_.window_of(0), monitors.front());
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
      if (hold_.holding()) deadline = std::min(deadline, now + X11ScreenHold::check_period_us);
      if (settle_until_us_ != 0) deadline = std::min(deadline, settle_until_us_);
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
  bool window_per_dialog() const override { return !foreign_; }
  void set_dialog_windows(const DialogWindow* windows, std::size_t count) override {
    presenter_.set_dialogs(windows, count);
  }

  void set_lock_mode(bool on) override {
    lock_mode_ = on && !foreign_;
    if (!x11_ || foreign_ || on == hold_.held()) return;
    hold_.set_hold(on);
    // A password set while the saver runs holds the screen as one set at
    // the start: windows the window manager does not manage, which only
    // windows made from now on are. They are made again at the next present.
    if (on && presenter_.window_of(0)) remake_windows();
  }

  int message_box(const char* caption, const char* text, unsigned flags) override {
    caption = caption ? caption : "";
    text = text ? text : "";
    Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
    switch (flags & MB_ICONMASK) {
      case MB_ICONHAND:
        kind = SDL_MESSAGEBOX_ERROR;
        break;
      case MB_ICONEXCLAMATION:
        kind = SDL_MESSAGEBOX_WARNING;
        break;
      default:
        break;
    }
    // The box is a window of its own, which the grabs of a held screen
    // would keep from its input.
    hold_.suspend();
    if (!sdl_up_ || SDL_ShowSimpleMessageBox(kind, caption, text, presenter_.owner()) != 0) {
      std::fprintf(stderr, "%s: %s\n", caption, text);
    }
    hold_.resume();
    // The box had the input meanwhile; what the platform believes is held
    // down has been let go.
    return IDOK;
  }

  void shutdown() override {
    hold_.watch({}, false);
    const XWindow x = x_window_of(presenter_.window_of(0));
    presenter_.destroy();
    // Errors of requests SDL made for windows now gone are taken here, by
    // the program's own handler: SDL_Quit puts back Xlib's, which would
    // exit from within the teardown.
    if (x.display && !foreign_) XSync(x.display, False);
    watcher_.stop();
    // Only once the watcher, which may be waking us through it, is gone.
    if (wake_window_) SDL_DestroyWindow(wake_window_);
    wake_window_ = nullptr;
    if (sdl_up_) SDL_Quit();
    sdl_up_ = false;
  }

  bool headless() const override { return false; }

  void report_pointer() override {
    if (foreign_) return;
    // A Wayland client learns where the pointer is only when it enters one
    // of its windows: the first motion then places it.
    if (wayland_) {
      anchor_ = true;
      return;
    }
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
    hold_.watch({presenter_.window_of(0)}, true);
    return true;
  }

  // Presents when due; a window of our own made meanwhile comes under
  // watch, and one destroyed from outside while the screen is held is made
  // again at the next present.
  void show(std::uint64_t now) {
    if (blank_) return;
    if (!x11_) {
      presenter_.present_if_due(now);
      if (presenter_.broken()) end_unseen();
      if (wayland_) grab_keyboard();
      return;
    }
    if (hold_.lost()) {
      hold_.forget_lost();
      presenter_.destroy();
      presenter_.request();
    }
    if (!foreign_ && x11_take_screen_change()) screens_changed_ = true;
    if (screens_changed_) follow_screens();
    presenter_.present_if_due(now);
    if (presenter_.broken()) end_unseen();
    // The new windows' first motion comes before they are laid out; the
    // pointer is asked where it is once they have settled.
    if (pointer_stale_ && presenter_.window_of(0) && settle_until_us_ == 0) settle_until_us_ = now + settle_us;
    if (pointer_stale_ && settle_until_us_ != 0 && now >= settle_until_us_) {
      pointer_stale_ = false;
      settle_until_us_ = 0;
      report_pointer();
    }
    if (!connection_set_ && presenter_.window_of(0)) {
      // A flood of modifier keys is thinned before SDL reads it, whose
      // cost would grow with its square; the windows follow the monitors.
      connection_set_ = true;
      x11_thin_modifier_floods(presenter_.window_of(0));
      if (!foreign_) x11_watch_screens(presenter_.window_of(0));
    }
    if (!foreign_) {
      windows_.clear();
      for (std::size_t i = 0; SDL_Window* window = presenter_.window_of(i); ++i) windows_.push_back(window);
      if (windows_ != hold_.windows()) hold_.watch(windows_, false);
    }
    hold_.check(now);
  }

  // No window or surface could be made (the presenter said why): a saver
  // that went on would run where nobody sees it and no key reaches it.
  [[noreturn]] void end_unseen() {
    shutdown();
    std::fflush(nullptr);
    std::_Exit(1);
  }

  // Wayland has no grabs: a held screen asks the compositor, through SDL's
  // keyboard grab, to leave its own key bindings to the saver's windows.
  void grab_keyboard() {
    for (std::size_t i = 0; SDL_Window* window = presenter_.window_of(i); ++i) {
      const bool grabbed = SDL_GetWindowKeyboardGrab(window) == SDL_TRUE;
      if (grabbed != lock_mode_) SDL_SetWindowKeyboardGrab(window, lock_mode_ ? SDL_TRUE : SDL_FALSE);
    }
  }

  // Gives back the windows for new ones, made at the next present. The
  // keyboard leaves with the old ones; that is no loss of the focus.
  void remake_windows() {
    hold_.watch({}, false);
    presenter_.destroy();
    presenter_.request();
    remaking_until_us_ = now_us() + remake_grace_us;
  }

  // The monitors changed (RandR): windows for the monitors there are now,
  // laid out as at the start, made at the next present. The emulated
  // display keeps its size, shown fitted to the new monitors.
  void follow_screens() {
    screens_changed_ = false;
    SDL_Window* window = presenter_.window_of(0);
    if (!window) return;
    std::vector<Rect> now = x11_monitors(window);
    auto same = [](const Rect& a, const Rect& b) {
      return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    if (now.empty() || std::equal(now.begin(), now.end(), monitors_.begin(), monitors_.end(), same)) return;
    monitors_ = now;
    presenter_.set_monitors(distinct_monitors(now), layout_, refresh_hz_);
    remake_windows();
    // Where the pointer is on the display has moved with the layout, and
    // the server may have moved it onto what is left of the screen: no
    // hand moved the mouse. Told once the new windows are up.
    pointer_stale_ = true;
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
  //
  // What has come is read once and handled in batches: SDL_PollEvent would
  // read the X connection again for every event, and a flood arriving
  // meanwhile would keep the loop from ever ending.
  void drain(const SDL_Event* first) {
    if (first) handle(*first);
    SDL_PumpEvents();
    SDL_Event batch[64];
    int count = 0;
    while ((count = SDL_PeepEvents(batch, int(std::size(batch)), SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
      for (int i = 0; i < count; ++i) handle(batch[i]);
    flush_key();
    if (focus_lost_) {
      focus_lost_ = false;
      if (!foreign_ && active_) feed([] { input_activate(false); });
      active_ = false;
    }
  }

  void handle(const SDL_Event& event) {
    hold_.handle(event);
    // Held without the grabs, input could only open a prompt whose keys
    // another client takes.
    const bool ungrabbed = hold_.holding() && !hold_.grabbed();
    if (event.type == SDL_TEXTINPUT) {
      if (!foreign_ && !ungrabbed) text(event.text.text);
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
    if (foreign_ || ungrabbed) return;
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
        // Motion over a window since remade (the screen changed) would be
        // taken for a jump.
        if (pointer_stale_ || (event.motion.windowID != 0 && !SDL_GetWindowFromID(event.motion.windowID))) break;
        Point at = presenter_.to_display(event.motion.windowID, event.motion.x, event.motion.y);
        if (anchor_) {
          anchor_ = false;
          input_cursor_at(at.x, at.y);
          break;
        }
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
        // The window, not the pointer, moved: a Wayland client sees only
        // the pointer's place in the window, which changed with it.
        if (wayland_) anchor_ = true;
        break;
      case SDL_WINDOWEVENT_SHOWN:
        // A Wayland window's first picture may come before the compositor
        // has shown it; X11 says so with an expose instead.
        if (!x11_) presenter_.resized(event.windowID);
        break;
      case SDL_WINDOWEVENT_ENTER:
        // Where the pointer was while outside our windows is unknown on
        // Wayland, so the distance to its first position inside is no jump.
        if (wayland_) anchor_ = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        focus_lost_ = false;
        remaking_until_us_ = 0;
        if (!foreign_ && !active_) feed([] { input_activate(true); });
        active_ = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        // The keyboard may only be going to another of our windows, whose
        // gain comes next: decided once everything waiting is handled.
        if (now_us() >= remaking_until_us_) focus_lost_ = true;
        break;
      case SDL_WINDOWEVENT_CLOSE:
        // A dialog's window closes that dialog, whichever is in front.
        if (!foreign_) feed([&] { input_close_request(std::uintptr_t(presenter_.dialog_of(event.windowID))); });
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
  bool blank_ = false;  // a window handed over that stays black

  // Whether the middle of the window lies on the monitor.
  static bool centred_on(SDL_Window* window, const Rect& monitor) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!window) return true;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    const int cx = x + w / 2, cy = y + h / 2;
    return cx >= monitor.left && cx < monitor.right && cy >= monitor.top && cy < monitor.bottom;
  }
  SDL_Window* wake_window_ = nullptr;
  bool x11_ = false;
  bool wayland_ = false;
  bool anchor_ = false;  // the next motion only says where the pointer is
  bool lock_mode_ = false;
  X11ScreenHold hold_;
  std::vector<SDL_Window*> windows_;  // kept to spare an allocation a look
  MonitorLayout layout_ = MonitorLayout::each;
  int refresh_hz_ = 0;
  std::vector<Rect> monitors_;  // as last read, the primary first
  bool connection_set_ = false;  // the X connection's hooks are in place
  bool screens_changed_ = false;
  bool pointer_stale_ = false;
  static constexpr std::uint64_t settle_us = 300'000;
  std::uint64_t settle_until_us_ = 0;
  // Until then windows are being made again, and the focus leaving them
  // counts for nothing.
  static constexpr std::uint64_t remake_grace_us = 2'000'000;
  std::uint64_t remaking_until_us_ = 0;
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

}  // namespace plat
