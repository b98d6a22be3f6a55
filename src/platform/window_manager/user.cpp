// The window manager: classes, windows and their procedures, the one message
// queue with its paint-when-idle rule, the cursor and message boxes. One
// thread, so the tables are plain.
#include "platform/user.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/dialog_manager/message_box.h"
#include "platform/display/display.h"
#include "platform/display/rect.h"
#include "platform/display/window_dc.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/kernel/locks.h"
#include "platform/kernel/text.h"
#include "platform/window_manager/input.h"
#include "platform/window_manager/user_internal.h"
#include "platform/window_manager/window_manager.h"

namespace plat {

namespace {

// Window handles stay within 16 bits: messages such as WM_SETFOCUS carry one
// in their 16-bit wparam. They are not reused at once, so a stale handle
// seldom names a newer window.
constexpr Hwnd first_window = 0x0010;
constexpr Hwnd last_window = 0xFEFF;
// What find_window answers for a window of another process: it exists, and
// no other call knows it.
constexpr Hwnd window_elsewhere = 0xFFFF;

constexpr std::uint16_t VK_F4 = VK_F1 + 3;
constexpr std::int32_t alt_held = 1 << 29;  // key messages' context bit

constexpr Hcursor cursor_base = 0x4000;
constexpr int first_standard_cursor = 32512;  // IDC_ARROW
constexpr int last_standard_cursor = 32650;

struct ClassRec {
  WndClass cls;  // its name and menu point into the strings below
  std::string name;
  std::string menu;
};

struct WindowRec {
  const ClassRec* cls = nullptr;
  std::string title;
  WndProc proc = nullptr;
  std::vector<std::intptr_t> extra;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  Rect rect;  // on the screen
  Hwnd parent = 0;
  int id = 0;  // a child's control id
  bool visible = false;
  bool enabled = true;
  bool topmost = false;
  bool invalid = false;
  bool erase = false;
  Rect update;  // client coordinates, while invalid
  bool dying = false;
  std::uint64_t z = 0;  // larger is nearer the front
};

// Top-most windows stand in front of all others; among equals, the larger z.
bool in_front_of(const WindowRec& a, const WindowRec& b) {
  return std::pair(a.topmost, a.z) > std::pair(b.topmost, b.z);
}

struct ClassLock {
  int token = -1;
  int windows = 0;
};

struct User {
  std::vector<std::unique_ptr<ClassRec>> classes;
  std::map<Hwnd, std::unique_ptr<WindowRec>> windows;
  std::deque<Msg> queue;
  bool quit = false;
  int quit_code = 0;
  Hwnd active = 0;
  Hwnd focus = 0;
  Hwnd next_handle = first_window;
  std::uint64_t z_counter = 0;
  std::map<std::string, ClassLock> locks;  // by lower-case class name
  Hcursor cursor = cursor_base;            // the arrow
  // The program sees the cursor where it was at the last mouse message it
  // took while later ones still wait, so that a slow movement that arrives
  // in one burst is not taken for a jump.
  bool cursor_known = false;
  Point input_pos;   // the latest position from the backend
  Point seen_pos;    // as of the last mouse message taken
  Hdc erase_dc = 0;  // the full handle behind WM_ERASEBKGND's 16-bit wparam
  Hwnd capture = 0;  // takes the mouse wherever it is
  // The keys held as of the key messages taken from the queue, which may be
  // behind the keyboard itself: Shift+Tab is read as it was typed.
  std::array<bool, 256> seen_keys{};
};

User& user() {
  static User instance;
  return instance;
}

std::string lower(const char* text) {
  std::string out(text ? text : "");
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

void wipe(std::string& text) {
  volatile char* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

WindowRec* find(Hwnd hwnd) {
  auto it = user().windows.find(hwnd);
  return it == user().windows.end() ? nullptr : it->second.get();
}

const ClassRec* find_class(Hinstance instance, const char* name) {
  for (const auto& c : user().classes)
    if (c->cls.instance == instance && same_name(c->name.c_str(), name)) return c.get();
  return nullptr;
}

Hwnd new_handle() {
  User& u = user();
  for (Hwnd tries = 0; tries <= last_window - first_window; ++tries) {
    Hwnd h = u.next_handle;
    u.next_handle = h >= last_window ? first_window : h + 1;
    if (!u.windows.count(h)) return h;
  }
  return 0;
}

Rect client_of(const WindowRec& w) {
  return Rect{0, 0, std::max(0, w.rect.right - w.rect.left), std::max(0, w.rect.bottom - w.rect.top)};
}

bool contains(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

bool is_mouse(std::uint16_t message) { return message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK; }

bool mouse_queued() {
  return std::any_of(user().queue.begin(), user().queue.end(),
                     [](const Msg& m) { return is_mouse(m.message); });
}

Point input_position() {
  const User& u = user();
  if (!u.cursor_known)
    return Point{std::int16_t(display().width() / 2), std::int16_t(display().height() / 2)};
  return u.input_pos;
}

void note_key(const Msg& m) {
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) user().seen_keys[m.wparam & 0xFF] = true;
  if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) user().seen_keys[m.wparam & 0xFF] = false;
}

Point current_cursor() { return mouse_queued() ? user().seen_pos : input_position(); }

Point on_screen(int x, int y) {
  const int w = std::max(1, display().width()), h = std::max(1, display().height());
  return Point{std::int16_t(std::clamp(x, 0, w - 1)), std::int16_t(std::clamp(y, 0, h - 1))};
}

void stamp(Msg& msg) {
  msg.time = std::uint32_t(backend().now_us() / 1000);
  msg.pt = input_position();
}

bool in_range(std::uint16_t message, std::uint16_t min, std::uint16_t max) {
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

// Front windows paint first, so that one that keeps asking for paints (the
// saver's cycle) cannot keep a dialog above it from ever being drawn; a
// window paints before its children, which draw on top of it.
Hwnd paint_candidate(Hwnd filter) {
  Hwnd best = 0;
  const WindowRec* best_rec_top = nullptr;
  bool best_is_child = false;
  for (const auto& [h, w] : user().windows) {
    if (!w->visible || !w->invalid || (filter != 0 && filter != h)) continue;
    const WindowRec* top = w.get();
    while ((top->style & WS_CHILD) && find(top->parent)) top = find(top->parent);
    // In front first; of one window and its children, the window first.
    const WindowRec* best_top = best_rec_top;
    const bool better = !best || in_front_of(*top, *best_top) ||
                        (top == best_top && top == w.get() && best_is_child);
    if (better) {
      best = h;
      best_rec_top = top;
      best_is_child = top != w.get();
    }
  }
  return best;
}

// Posted and input messages first, in order; then the quit message, which
// every filter sees; a paint only when nothing else waits.
bool take(Msg* out, Hwnd filter, std::uint16_t min, std::uint16_t max, bool remove) {
  User& u = user();
  for (auto it = u.queue.begin(); it != u.queue.end();) {
    if (it->to_focus) {
      it->hwnd = user_internal::keyboard_target();
      if (!it->hwnd) {
        it = u.queue.erase(it);  // nobody takes keys now
        continue;
      }
    }
    if ((filter == 0 || it->hwnd == filter) && in_range(it->message, min, max)) {
      if (out) *out = *it;
      if (remove) {
        if (is_mouse(it->message)) u.seen_pos = it->pt;
        if (it->to_focus) note_key(*it);
        u.queue.erase(it);
      }
      return true;
    }
    ++it;
  }
  if (u.quit) {
    if (out) {
      *out = Msg{};
      out->message = WM_QUIT;
      out->wparam = std::uint16_t(u.quit_code);
      stamp(*out);
    }
    if (remove) u.quit = false;
    return true;
  }
  if (in_range(WM_PAINT, min, max)) {
    // A paint stays reported until the window is validated, removed or not.
    if (Hwnd h = paint_candidate(filter)) {
      if (out) {
        *out = Msg{};
        out->hwnd = h;
        out->message = WM_PAINT;
        stamp(*out);
      }
      return true;
    }
  }
  return false;
}

void present_if_dirty() {
  if (display().dirty()) backend().present();
}

// Blocks until `until_us` (or `tick`, when the clock gets there first) or a
// message for `filter`.
bool wait_until(Hwnd filter, std::uint64_t until_us, const std::uint32_t* tick) {
  for (;;) {
    backend().pump();
    if (take(nullptr, filter, 0, 0, false)) return true;
    if (backend().now_us() >= until_us || (tick && clock_ticks() >= *tick)) return false;
    present_if_dirty();
    backend().wait(until_us);
  }
}

void bring_to_front(WindowRec& w) { w.z = ++user().z_counter; }

void activate(Hwnd hwnd) {
  User& u = user();
  if (u.active == hwnd) return;
  Hwnd old = u.active;
  if (old && find(old)) send_message(old, WM_ACTIVATE, 0, make_long(int(hwnd), 0));
  if (!find(hwnd)) return;
  u.active = hwnd;
  bring_to_front(*find(hwnd));
  if (!old) send_message(hwnd, WM_ACTIVATEAPP, 1, 0);
  if (find(hwnd)) send_message(hwnd, WM_ACTIVATE, 1, make_long(int(old), 0));
  if (find(hwnd)) set_focus(hwnd);
}

// The front-most visible window among those with this parent (0: the top
// level) that holds the screen point.
Hwnd top_at(Hwnd parent, Point pt) {
  Hwnd best = 0;
  const WindowRec* best_rec = nullptr;
  for (const auto& [h, w] : user().windows) {
    if (!w->visible) continue;
    bool child = (w->style & WS_CHILD) != 0;
    if (parent ? !(child && w->parent == parent) : child) continue;
    if (pt.x < w->rect.left || pt.x >= w->rect.right || pt.y < w->rect.top || pt.y >= w->rect.bottom)
      continue;
    if (!best_rec || in_front_of(*w, *best_rec)) {
      best = h;
      best_rec = w.get();
    }
  }
  return best;
}

Hwnd front_window(bool visible_only = true) {
  Hwnd best = 0;
  const WindowRec* best_rec = nullptr;
  for (const auto& [h, w] : user().windows) {
    if ((visible_only && !w->visible) || (w->style & WS_CHILD)) continue;
    if (!best_rec || in_front_of(*w, *best_rec)) {
      best = h;
      best_rec = w.get();
    }
  }
  return best;
}

void hold_class_lock(const ClassRec& cls) {
  ClassLock& lock = user().locks[lower(cls.name.c_str())];
  if (lock.windows++ == 0) lock.token = internal::hold_lock(lower(cls.name.c_str()).c_str());
}

void release_class_lock(const ClassRec& cls) {
  auto it = user().locks.find(lower(cls.name.c_str()));
  if (it == user().locks.end()) return;
  if (--it->second.windows == 0) {
    if (it->second.token >= 0) internal::release_lock(it->second.token);
    user().locks.erase(it);
  }
}

}  // namespace

// Classes.

bool register_class(const WndClass& cls) {
  if (!cls.class_name || !*cls.class_name) return false;
  if (find_class(cls.instance, cls.class_name)) return false;
  auto rec = std::make_unique<ClassRec>();
  rec->cls = cls;
  rec->name = cls.class_name;
  rec->menu = cls.menu_name ? cls.menu_name : "";
  rec->cls.class_name = rec->name.c_str();
  rec->cls.menu_name = cls.menu_name ? rec->menu.c_str() : nullptr;
  user().classes.push_back(std::move(rec));
  return true;
}

bool get_class_info(Hinstance instance, const char* class_name, WndClass* out) {
  const ClassRec* c = find_class(instance, class_name);
  if (!c) return false;
  if (out) *out = c->cls;
  return true;
}

// Windows.

Hwnd create_window_ex(std::uint32_t ex_style, const char* class_name, const char* title, std::uint32_t style,
                      int x, int y, int width, int height, Hwnd parent, Hmenu menu, Hinstance instance, void*) {
  const ClassRec* cls = find_class(instance, class_name);
  if (!cls) cls = find_class(0, class_name);
  if (!cls) return 0;
  WindowRec* parent_rec = parent ? find(parent) : nullptr;
  if (parent && !parent_rec) return 0;
  if ((style & WS_CHILD) && !parent_rec) return 0;
  Hwnd hwnd = new_handle();
  if (!hwnd) return 0;

  // The old default place: an eighth of the screen in, three quarters of it
  // wide and high.
  const int sw = display().width(), sh = display().height();
  if (x == CW_USEDEFAULT) x = sw / 8;
  if (y == CW_USEDEFAULT) y = sh / 8;
  if (width == CW_USEDEFAULT) width = sw * 3 / 4;
  if (height == CW_USEDEFAULT) height = sh * 3 / 4;
  if (style & WS_CHILD) {
    x += parent_rec->rect.left;
    y += parent_rec->rect.top;
  }

  auto rec = std::make_unique<WindowRec>();
  rec->cls = cls;
  rec->title = title ? title : "";
  rec->proc = cls->cls.proc;
  rec->extra.assign(std::size_t(std::max(0, (cls->cls.wnd_extra + 3) / 4)), 0);
  rec->style = style & ~WS_VISIBLE;
  rec->ex_style = ex_style;
  rec->rect = Rect{x, y, x + std::max(0, width), y + std::max(0, height)};
  rec->parent = parent;
  if (style & WS_CHILD) rec->id = int(menu);
  rec->enabled = !(style & WS_DISABLED);
  rec->topmost = (ex_style & WS_EX_TOPMOST) != 0;
  rec->z = ++user().z_counter;
  user().windows[hwnd] = std::move(rec);
  hold_class_lock(*cls);
  if (find(hwnd)->topmost) backend().set_topmost(true);

  if (send_message(hwnd, WM_CREATE, 0, 0) == -1) {
    destroy_window(hwnd);
    return 0;
  }
  if (!find(hwnd)) return 0;
  if (style & WS_VISIBLE) show_window(hwnd, SW_SHOW);
  return find(hwnd) ? hwnd : 0;
}

bool destroy_window(Hwnd hwnd) {
  WindowRec* w = find(hwnd);
  if (!w || w->dying) return false;
  w->dying = true;
  send_message(hwnd, WM_DESTROY, 0, 0);

  // Children and owned windows go with their parent.
  std::vector<Hwnd> owned;
  for (const auto& [h, rec] : user().windows)
    if (rec->parent == hwnd) owned.push_back(h);
  for (Hwnd h : owned) destroy_window(h);

  User& u = user();
  std::erase_if(u.queue, [hwnd](const Msg& m) { return m.hwnd == hwnd; });
  if (u.active == hwnd) u.active = 0;
  if (u.focus == hwnd) u.focus = 0;
  if (u.capture == hwnd) u.capture = 0;
  w = find(hwnd);
  assert(w && "a dying window cannot be destroyed again");
  // A field's text may be a password: it does not outlive the window.
  wipe(w->title);
  release_class_lock(*w->cls);
  u.windows.erase(hwnd);
  return true;
}

bool is_window(Hwnd hwnd) { return find(hwnd) != nullptr; }

bool show_window(Hwnd hwnd, int cmd) {
  WindowRec* w = find(hwnd);
  if (!w) return false;
  const bool was_visible = w->visible;
  if (cmd == SW_HIDE) {
    if (was_visible) {
      w->visible = false;
      send_message(hwnd, WM_SHOWWINDOW, 0, 0);
    }
    return was_visible;
  }
  if (!was_visible) {
    w->visible = true;
    send_message(hwnd, WM_SHOWWINDOW, 1, 0);
    invalidate_rect(hwnd, nullptr, true);
  }
  w = find(hwnd);
  if (w && !(w->style & WS_CHILD)) activate(hwnd);
  return was_visible;
}

void update_window(Hwnd hwnd) {
  WindowRec* w = find(hwnd);
  if (w && w->visible && w->invalid) send_message(hwnd, WM_PAINT, 0, 0);
}

bool set_window_pos(Hwnd hwnd, Hwnd insert_after, int x, int y, int cx, int cy, unsigned flags) {
  WindowRec* w = find(hwnd);
  if (!w) return false;
  if (!(flags & SWP_NOZORDER)) {
    if (insert_after == HWND_TOPMOST || insert_after == HWND_NOTOPMOST) {
      w->topmost = insert_after == HWND_TOPMOST;
      if (!(w->style & WS_CHILD)) backend().set_topmost(w->topmost);
    }
    if (insert_after != HWND_NOTOPMOST) bring_to_front(*w);
  }
  const Rect old = w->rect;
  Rect r = old;
  if (!(flags & SWP_NOMOVE)) {
    int dx = x, dy = y;
    if ((w->style & WS_CHILD) && find(w->parent)) {
      dx += find(w->parent)->rect.left;
      dy += find(w->parent)->rect.top;
    }
    r = Rect{dx, dy, dx + (old.right - old.left), dy + (old.bottom - old.top)};
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, cx);
    r.bottom = r.top + std::max(0, cy);
  }
  w->rect = r;
  const bool moved = r.left != old.left || r.top != old.top;
  const bool sized =
      (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
  if (flags & SWP_HIDEWINDOW) show_window(hwnd, SW_HIDE);
  if (sized && find(hwnd)) {
    invalidate_rect(hwnd, nullptr, true);
    send_message(hwnd, WM_SIZE, 0, make_long(r.right - r.left, r.bottom - r.top));
  }
  if (moved && find(hwnd)) send_message(hwnd, WM_MOVE, 0, make_long(r.left, r.top));
  return true;
}

bool is_topmost(Hwnd hwnd) {
  const WindowRec* w = find(hwnd);
  return w && w->topmost;
}

bool enable_window(Hwnd hwnd, bool enable) {
  WindowRec* w = find(hwnd);
  if (!w) return false;
  const bool was_disabled = !w->enabled;
  if (w->enabled == enable) return was_disabled;
  w->enabled = enable;
  // Disabling the focus hands it to its top-level window, which passes it on
  // (a dialog to its next control that takes it).
  if (!enable && user().focus == hwnd) {
    const Hwnd top = internal::top_level_of(hwnd);
    set_focus(top != hwnd && find(top) && find(top)->enabled ? top : 0);
  }
  if (find(hwnd)) send_message(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  return was_disabled;
}

bool is_window_enabled(Hwnd hwnd) {
  const WindowRec* w = find(hwnd);
  return w && w->enabled;
}

bool get_client_rect(Hwnd hwnd, Rect* out) {
  const WindowRec* w = find(hwnd);
  if (!w || !out) return false;
  *out = client_of(*w);
  return true;
}

bool get_window_rect(Hwnd hwnd, Rect* out) {
  const WindowRec* w = find(hwnd);
  if (!w || !out) return false;
  *out = w->rect;
  return true;
}

Hwnd find_window(const char* class_name, const char* title) {
  if (!class_name) return 0;
  for (const auto& [h, w] : user().windows) {
    if (w->dying || !same_name(w->cls->name.c_str(), class_name)) continue;
    if (!title || same_name(w->title.c_str(), title)) return h;
  }
  // Another process's title is not known; its class is, through the lock its
  // window holds.
  if (!title && internal::lock_held_elsewhere(lower(class_name).c_str())) return window_elsewhere;
  return 0;
}

Hwnd get_parent(Hwnd hwnd) {
  const WindowRec* w = find(hwnd);
  return w ? w->parent : 0;
}

bool is_window_visible(Hwnd hwnd) {
  const WindowRec* w = find(hwnd);
  return w && w->visible;
}

bool set_window_text(Hwnd hwnd, const char* text) {
  WindowRec* w = find(hwnd);
  if (!w) return false;
  std::string next = text ? text : "";
  std::swap(w->title, next);
  wipe(next);
  send_message(hwnd, WM_SETTEXT, 0, 0);
  return true;
}

int get_window_text(Hwnd hwnd, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const WindowRec* w = find(hwnd);
  if (!w) return 0;
  // Cut on a character boundary, so that a UTF-8 text never ends in half a
  // character.
  std::size_t n = std::min(w->title.size(), std::size_t(size - 1));
  while (n > 0 && n < w->title.size() && utf8_continuation(static_cast<unsigned char>(w->title[n]))) --n;
  std::copy_n(w->title.data(), n, buffer);
  buffer[n] = '\0';
  return int(n);
}

Hwnd set_capture(Hwnd hwnd) {
  const Hwnd old = user().capture;
  user().capture = find(hwnd) ? hwnd : 0;
  return old;
}

void release_capture() { user().capture = 0; }

Hwnd get_capture() { return user().capture; }

Hwnd get_active_window() { return user().active; }

Hwnd set_active_window(Hwnd hwnd) {
  const Hwnd old = user().active;
  if (find(hwnd)) activate(hwnd);
  return old;
}

Hwnd get_focus() { return user().focus; }

Hwnd set_focus(Hwnd hwnd) {
  User& u = user();
  const Hwnd old = u.focus;
  if (hwnd && !find(hwnd)) return 0;
  if (hwnd == old) return old;
  // The focus never rests on a window that takes no input.
  if (hwnd && !find(hwnd)->enabled) return 0;
  u.focus = hwnd;
  if (old && find(old)) send_message(old, WM_KILLFOCUS, std::uint16_t(hwnd), 0);
  if (hwnd && find(hwnd)) send_message(hwnd, WM_SETFOCUS, std::uint16_t(old), 0);
  return old;
}

// Window data and procedures.

std::intptr_t get_window_long(Hwnd hwnd, int offset) {
  const WindowRec* w = find(hwnd);
  if (!w) return 0;
  if (offset == GWL_WNDPROC) return reinterpret_cast<std::intptr_t>(w->proc);
  if (offset == GWL_ID) return w->id;
  if (offset == GWL_STYLE) return std::intptr_t(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED));
  if (offset < 0 || offset % 4 != 0 || std::size_t(offset / 4) >= w->extra.size()) return 0;
  return w->extra[std::size_t(offset / 4)];
}

std::intptr_t set_window_long(Hwnd hwnd, int offset, std::intptr_t value) {
  WindowRec* w = find(hwnd);
  if (!w) return 0;
  if (offset == GWL_WNDPROC)
    return reinterpret_cast<std::intptr_t>(set_window_proc(hwnd, reinterpret_cast<WndProc>(value)));
  if (offset < 0 || offset % 4 != 0 || std::size_t(offset / 4) >= w->extra.size()) return 0;
  return std::exchange(w->extra[std::size_t(offset / 4)], value);
}

WndProc get_window_proc(Hwnd hwnd) {
  const WindowRec* w = find(hwnd);
  return w ? w->proc : nullptr;
}

WndProc set_window_proc(Hwnd hwnd, WndProc proc) {
  WindowRec* w = find(hwnd);
  if (!w) return nullptr;
  return std::exchange(w->proc, proc);
}

std::int32_t call_window_proc(WndProc proc, Hwnd hwnd, std::uint16_t message, std::uint16_t wparam,
                              std::int32_t lparam) {
  return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

std::int32_t def_window_proc(Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam) {
  switch (message) {
    case WM_ERASEBKGND: {
      const Hbrush brush = internal::window_background(hwnd);
      Rect r;
      if (!brush || !get_client_rect(hwnd, &r)) return 0;
      const Hdc erase_dc = user().erase_dc;
      const Hdc dc = (erase_dc & 0xFFFF) == wparam ? erase_dc : Hdc(wparam);
      fill_rect(dc, r, brush);
      return 1;
    }
    case WM_PAINT: {
      PaintStruct ps;
      begin_paint(hwnd, &ps);
      end_paint(hwnd, &ps);
      return 0;
    }
    case WM_SYSCOMMAND:
      // SC_SCREENSAVE would start the desktop's saver; there is none to start.
      if ((wparam & 0xFFF0) == SC_CLOSE) send_message(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window the key went to.
      if (wparam == VK_F4 && (lparam & alt_held)) {
        Hwnd top = hwnd;
        while (find(top) && (find(top)->style & WS_CHILD)) top = find(top)->parent;
        post_message(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_CLOSE:
      destroy_window(hwnd);
      return 0;
    default:
      return 0;
  }
}

// The queue.

bool post_message(Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam) {
  if (hwnd && !find(hwnd)) return false;
  Msg m;
  m.hwnd = hwnd;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  stamp(m);
  user().queue.push_back(m);
  return true;
}

std::int32_t send_message(Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam) {
  const WindowRec* w = find(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, message, wparam, lparam);
}

void post_quit_message(int exit_code) {
  user().quit = true;
  user().quit_code = exit_code;
}

bool peek_message(Msg* msg, Hwnd filter, std::uint16_t min, std::uint16_t max, unsigned remove) {
  backend().pump();
  return take(msg, filter, min, max, (remove & PM_REMOVE) != 0);
}

bool get_message(Msg* msg, Hwnd filter, std::uint16_t min, std::uint16_t max) {
  Msg local;
  Msg* out = msg ? msg : &local;
  for (;;) {
    if (peek_message(out, filter, min, max, PM_REMOVE)) return out->message != WM_QUIT;
    present_if_dirty();
    backend().wait(UINT64_MAX);
  }
}

bool translate_message(const Msg& msg) {
  if (!msg.ch) return false;
  const bool dead = (msg.ch & dead_key) != 0;
  std::uint16_t kind;
  if (msg.message == WM_KEYDOWN)
    kind = dead ? WM_DEADCHAR : WM_CHAR;
  else if (msg.message == WM_SYSKEYDOWN)
    kind = dead ? WM_SYSDEADCHAR : WM_SYSCHAR;
  else
    return false;
  if (msg.hwnd && !find(msg.hwnd)) return false;
  // wparam holds 16 bits; a character beyond them must not pass for another
  // one (U+1002B is no "+"), so it arrives as the replacement character.
  const char32_t ch = msg.ch & ~dead_key;
  Msg m;
  m.hwnd = msg.hwnd;
  m.message = kind;
  m.wparam = std::uint16_t(ch <= 0xFFFF ? ch : 0xFFFD);
  m.lparam = msg.lparam;
  stamp(m);
  // The character comes next, before any key that was pressed after it.
  user().queue.push_front(m);
  return true;
}

std::int32_t dispatch_message(const Msg& msg) {
  if (!msg.hwnd) return 0;
  return send_message(msg.hwnd, msg.message, msg.wparam, msg.lparam);
}

bool wait_message_until_tick(Hwnd filter, std::uint32_t tick) {
  // The first microsecond at which the clock shows `tick` (18.2 = 182 / 10).
  const std::uint64_t until = (std::uint64_t(tick) * 10'000'000 + 181) / 182;
  return wait_until(filter, until, &tick);
}

bool wait_message_for(Hwnd filter, std::uint32_t microseconds) {
  return wait_until(filter, backend().now_us() + microseconds, nullptr);
}

// Painting.

void invalidate_rect(Hwnd hwnd, const Rect* rect, bool erase) {
  if (!hwnd) {
    std::vector<Hwnd> all;
    for (const auto& [h, w] : user().windows) all.push_back(h);
    for (Hwnd h : all) invalidate_rect(h, rect, erase);
    return;
  }
  WindowRec* w = find(hwnd);
  if (!w) return;
  const Rect client = client_of(*w);
  const Rect r = rect ? intersect(*rect, client) : client;
  if (empty(r)) return;
  w->update = w->invalid ? unite(w->update, r) : r;
  w->invalid = true;
  w->erase = w->erase || erase;
}

void validate_rect(Hwnd hwnd, const Rect* rect) {
  WindowRec* w = find(hwnd);
  if (!w || !w->invalid) return;
  // The invalid part is kept as one rectangle; a part of it stays invalid.
  if (!rect || contains(*rect, w->update)) {
    w->invalid = false;
    w->erase = false;
  }
}

Hdc begin_paint(Hwnd hwnd, PaintStruct* ps) {
  PaintStruct local;
  PaintStruct& out = ps ? *ps : local;
  out = PaintStruct{};
  WindowRec* w = find(hwnd);
  if (!w) return 0;
  const bool erase = w->erase;
  out.paint = w->invalid ? w->update : client_of(*w);
  w->invalid = false;
  w->erase = false;
  out.hdc = internal::open_window_dc(hwnd);
  if (erase && out.hdc) {
    const Hdc saved = std::exchange(user().erase_dc, out.hdc);
    out.erase = send_message(hwnd, WM_ERASEBKGND, std::uint16_t(out.hdc), 0) == 0;
    user().erase_dc = saved;
  }
  return out.hdc;
}

void end_paint(Hwnd, const PaintStruct* ps) {
  if (ps && ps->hdc) internal::close_window_dc(ps->hdc);
}

// Cursor and screen.

Hcursor load_cursor(Hinstance instance, int id) {
  if (instance != 0 || id < first_standard_cursor || id > last_standard_cursor) return 0;
  return cursor_base + Hcursor(id - first_standard_cursor);
}

Hcursor set_cursor(Hcursor cursor) {
  const Hcursor old = std::exchange(user().cursor, cursor);
  if ((old != 0) != (cursor != 0)) backend().set_cursor_visible(cursor != 0);
  return old;
}

Hcursor get_cursor() { return user().cursor; }

bool get_cursor_pos(Point* out) {
  if (!out) return false;
  *out = current_cursor();
  return true;
}

bool set_cursor_pos(int x, int y) {
  User& u = user();
  u.input_pos = u.seen_pos = on_screen(x, y);
  u.cursor_known = true;
  return true;
}

int get_system_metrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
      return display().width();
    case SM_CYSCREEN:
      return display().height();
    default:
      return 0;
  }
}

void message_beep(unsigned) { backend().beep(); }

void show_screen() { backend().present(); }

void set_lock_mode(bool on) { backend().set_lock_mode(on); }

// Message boxes and dialogs.

int message_box(Hwnd owner, const char* text, const char* caption, unsigned flags) {
  caption = caption ? caption : "Error";
  text = text ? text : "";
  // Drawn modal over a window of ours that is up; with none (start-up, a
  // fault), or when it cannot be drawn, the backend's own box.
  const Hwnd over = owner && find(owner) ? owner : user().active;
  const WindowRec* w = find(over);
  const int result = w && w->visible ? internal::drawn_message_box(over, text, caption, flags) : -1;
  return result >= 0 ? result : backend().message_box(caption, text, flags);
}

// Seams of the platform.

namespace internal {

bool window_client_on_screen(Hwnd hwnd, Rect* out) {
  const WindowRec* w = find(hwnd);
  if (!w || !out) return false;
  *out = w->rect;
  return true;
}

Hbrush window_background(Hwnd hwnd) {
  const WindowRec* w = find(hwnd);
  return w ? w->cls->cls.background : 0;
}

Hwnd top_level_of(Hwnd hwnd) {
  const WindowRec* w = find(hwnd);
  while (w && (w->style & WS_CHILD) && find(w->parent)) {
    hwnd = w->parent;
    w = find(hwnd);
  }
  return w ? hwnd : 0;
}

void windows_in_front(Hwnd hwnd, std::vector<Rect>* out) {
  out->clear();
  const WindowRec* top = find(top_level_of(hwnd));
  if (!top) return;
  for (const auto& [h, w] : user().windows) {
    if (!w->visible || (w->style & WS_CHILD) || w.get() == top) continue;
    if (in_front_of(*w, *top)) out->push_back(w->rect);
  }
}

void visible_top_levels(std::vector<Hwnd>* out) {
  out->clear();
  for (const auto& [h, w] : user().windows)
    if (w->visible && !(w->style & WS_CHILD) && !w->dying) out->push_back(h);
}

const char* class_name_of(Hwnd hwnd) {
  const WindowRec* w = find(hwnd);
  return w ? w->cls->name.c_str() : "";
}

}  // namespace internal

namespace {

// The window and every window it sits in are enabled.
bool enabled_all_the_way(Hwnd hwnd) {
  const WindowRec* w = find(hwnd);
  while (w) {
    if (!w->enabled) return false;
    if (!(w->style & WS_CHILD)) return true;
    w = find(w->parent);
  }
  return false;
}

}  // namespace

namespace user_internal {

void post_input(Hwnd hwnd, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam, char32_t ch) {
  if (!find(hwnd)) return;
  Msg m;
  m.to_focus = message >= WM_KEYDOWN && message <= WM_SYSDEADCHAR;
  m.hwnd = hwnd;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  m.ch = ch;
  stamp(m);
  user().queue.push_back(m);
}

Hwnd keyboard_target() {
  User& u = user();
  Hwnd h = u.focus ? u.focus : u.active ? u.active : front_window();
  // This program is the only one on its screen: a key pressed before its
  // first window is shown still belongs to it, so a start-up loop that
  // waits for input can see it.
  if (!h) h = front_window(false);
  const WindowRec* w = find(h);
  return w && w->enabled ? h : 0;
}

Hwnd active_target() { return user().active ? user().active : front_window(); }

Hwnd window_at(Point screen, Point* client, bool* refused) {
  if (refused) *refused = false;
  User& u = user();
  // A capture taken before a modal window came up ends with it.
  if (u.capture && !enabled_all_the_way(u.capture)) u.capture = 0;
  if (const WindowRec* c = find(u.capture)) {
    if (client) *client = Point{std::int16_t(screen.x - c->rect.left), std::int16_t(screen.y - c->rect.top)};
    return u.capture;
  }
  Hwnd h = top_at(0, screen);
  while (h) {
    const Hwnd child = top_at(h, screen);
    if (!child) break;
    h = child;
  }
  const WindowRec* w = find(h);
  if (!w) return 0;
  // A control of a window that a modal dialog disables is as disabled as
  // its window: the mouse goes nowhere there.
  if (!enabled_all_the_way(h)) {
    if (refused) *refused = true;
    return 0;
  }
  if (client) *client = Point{std::int16_t(screen.x - w->rect.left), std::int16_t(screen.y - w->rect.top)};
  return h;
}

Point move_cursor(int x, int y) {
  User& u = user();
  if (!mouse_queued()) u.seen_pos = input_position();
  u.input_pos = on_screen(x, y);
  u.cursor_known = true;
  return u.input_pos;
}

Point cursor_input_position() { return input_position(); }

bool key_seen_down(std::uint16_t vk) { return user().seen_keys[vk & 0xFF]; }

}  // namespace user_internal

}  // namespace plat
