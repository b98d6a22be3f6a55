// The modal dialog manager: dialogs built from templates, their nested
// message loop, the keyboard interface (Tab, Enter, Esc, mnemonics) and the
// pixels saved beneath. Message boxes (message_box.cpp) run on it too.
#include "platform/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/dialog_manager/dialog_internal.h"
#include "platform/dialog_manager/dialog_look.h"
#include "platform/dialog_manager/message_box.h"
#include "platform/display/display.h"
#include "platform/display/rect.h"
#include "platform/kernel/text.h"
#include "platform/user.h"
#include "platform/window_manager/window_manager.h"

namespace plat {

namespace {

using namespace dialog_internal;

// The key-up message's lParam: one press, the key was down, now released.
constexpr std::int32_t key_up_lparam = std::int32_t(0xC0000001u);

// What lies beneath a dialog, put back when it closes.
struct Beneath {
  Rect rect;
  std::vector<std::uint8_t> index;
  std::vector<std::uint32_t> rgb;
};

struct DialogRec {
  DlgProc proc = nullptr;
  std::vector<Hwnd> controls;  // template order
  int default_id = 0;
  Hwnd focus = 0;  // the control that had the focus when the dialog last did
  bool ended = false;
  int result = 0;
  Beneath beneath;
  Hwnd owner = 0;  // the top-level window disabled beneath it
  bool disabled_owner = false;
};

struct Manager {
  std::vector<DialogTemplate> templates;
  std::map<Hwnd, std::unique_ptr<DialogRec>> dialogs;
};

Manager& manager() {
  static Manager instance;
  return instance;
}

DialogRec* record(Hwnd dialog) {
  auto it = manager().dialogs.find(dialog);
  return it == manager().dialogs.end() ? nullptr : it->second.get();
}

const DialogTemplate* find_template(const char* name) {
  if (!name) return nullptr;
  for (const DialogTemplate& t : manager().templates)
    if (same_name(t.name, name)) return &t;
  return nullptr;
}

bool focusable(Hwnd h) {
  return is_window_visible(h) && is_window_enabled(h) && (get_window_long(h, GWL_STYLE) & WS_TABSTOP);
}

bool is_push_button(Hwnd h) {
  if (std::strcmp(internal::class_name_of(h), button_class) != 0) return false;
  const std::uint32_t type = std::uint32_t(get_window_long(h, GWL_STYLE)) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The focus chain is computed, not stored: the controls that take the focus,
// in template order.
std::vector<Hwnd> focus_chain(const DialogRec& d) {
  std::vector<Hwnd> out;
  for (Hwnd h : d.controls)
    if (focusable(h)) out.push_back(h);
  return out;
}

// The dialog moves the focus (Tab, a label's mnemonic): a field it moves
// into has its whole text selected, so that what is typed replaces it.
void focus_control(Hwnd control) {
  set_focus(control);
  if (get_focus() == control && is_edit(control)) send_message(control, EM_SETSEL, 0, make_long(0, -1));
}

void move_focus(Hwnd dialog, DialogRec& d, bool backwards) {
  const std::vector<Hwnd> chain = focus_chain(d);
  if (chain.empty()) return;
  auto it = std::find(chain.begin(), chain.end(), get_focus());
  std::size_t at;
  if (it == chain.end())
    at = backwards ? chain.size() - 1 : 0;
  else
    at = (std::size_t(it - chain.begin()) + (backwards ? chain.size() - 1 : 1)) % chain.size();
  focus_control(chain[at]);
  (void)dialog;
}

// Enter: the focused push button, else the default button.
void press_default(Hwnd dialog, DialogRec& d) {
  const Hwnd focus = get_focus();
  int id = d.default_id;
  if (focus && get_parent(focus) == dialog && is_push_button(focus)) id = get_dlg_ctrl_id(focus);
  const Hwnd button = get_dlg_item(dialog, id);
  if (button && (!is_window_enabled(button) || !is_window_visible(button))) return;
  send_message(dialog, WM_COMMAND, std::uint16_t(id), make_long(int(button), BN_CLICKED));
}

// A mnemonic reuses the keyboard: the button gets what Space would give it;
// a label moves the focus to the control after it.
bool mnemonic(Hwnd dialog, DialogRec& d, char32_t key) {
  if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    const Hwnd h = d.controls[i];
    if (!is_window_visible(h) || !is_window_enabled(h)) continue;
    char text[256];
    get_window_text(h, text, sizeof text);
    const bool is_static = std::strcmp(internal::class_name_of(h), static_class) == 0;
    if (is_static && (get_window_long(h, GWL_STYLE) & (SS_NOPREFIX | SS_TYPEMASK))) continue;
    if (look::parse_label(text).key != key) continue;
    if (is_static) {
      for (std::size_t j = i + 1; j < d.controls.size(); ++j) {
        if (focusable(d.controls[j])) {
          focus_control(d.controls[j]);
          return true;
        }
      }
      return true;
    }
    if (!is_push_button(h)) set_focus(h);
    send_message(h, WM_KEYDOWN, VK_SPACE, 1);
    if (is_window(h)) send_message(h, WM_KEYUP, VK_SPACE, key_up_lparam);
    (void)dialog;
    return true;
  }
  return false;
}

// The keys the dialog takes before its controls see them.
bool dialog_message(Hwnd dialog, DialogRec& d, const Msg& msg) {
  if (msg.hwnd != dialog && get_parent(msg.hwnd) != dialog) return false;
  switch (msg.message) {
    case WM_KEYDOWN:
      switch (msg.wparam) {
        case VK_TAB:
          move_focus(dialog, d, internal::key_held(VK_SHIFT));
          return true;
        case VK_RETURN:
          press_default(dialog, d);
          return true;
        case VK_ESCAPE: {
          send_message(dialog, WM_COMMAND, IDCANCEL, make_long(int(get_dlg_item(dialog, IDCANCEL)), BN_CLICKED));
          return true;
        }
        default:
          return false;
      }
    case WM_SYSKEYDOWN: {
      const std::uint16_t vk = msg.wparam;
      const bool letter = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
      return letter && mnemonic(dialog, d, vk);
    }
    case WM_CHAR: {
      const Hwnd focus = get_focus();
      if (focus && is_edit(focus)) return false;
      const char32_t ch = msg.wparam;
      const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
      return letter && mnemonic(dialog, d, ch);
    }
    default:
      return false;
  }
}

void paint_frame(Hwnd dialog) {
  look::Metrics m;
  if (!look::metrics(&m)) return;
  look::Canvas c(dialog);
  const Rect r{0, 0, c.width(), c.height()};
  c.fill(r, look::silver);
  c.edge(r, false, m.scale);
  const int b = m.border;
  const Rect bar{b, b, r.right - b, b + m.caption_height - m.scale};
  const bool active = get_active_window() == dialog;
  c.fill(bar, active ? look::navy : look::grey);
  char caption[256];
  get_window_text(dialog, caption, sizeof caption);
  look::Label label;
  label.text = caption;
  c.text(bar.left + 4 * m.scale, bar.top + (bar.bottom - bar.top - m.line_height) / 2, label, look::white,
         active ? look::navy : look::grey, m);
}

void save_beneath(Beneath& out, const Rect& r) {
  Display& d = display();
  out.rect = intersect(r, d.bounds());
  const int w = out.rect.right - out.rect.left, h = out.rect.bottom - out.rect.top;
  if (w <= 0 || h <= 0) return;
  for (int y = out.rect.top; y < out.rect.bottom; ++y) {
    const std::size_t at = std::size_t(y) * std::size_t(d.width()) + std::size_t(out.rect.left);
    if (d.bits() == 24)
      out.rgb.insert(out.rgb.end(), d.rgb_pixels() + at, d.rgb_pixels() + at + w);
    else
      out.index.insert(out.index.end(), d.index_pixels() + at, d.index_pixels() + at + w);
  }
}

void restore_beneath(const Beneath& b) {
  Display& d = display();
  const int w = b.rect.right - b.rect.left;
  if (w <= 0) return;
  // The display may have been reset meanwhile; then there is nothing to put back.
  const std::size_t rows = std::size_t(b.rect.bottom - b.rect.top);
  if (d.bits() == 24 ? b.rgb.size() != rows * std::size_t(w) : b.index.size() != rows * std::size_t(w)) return;
  if (b.rect.right > d.width() || b.rect.bottom > d.height()) return;
  for (int y = b.rect.top; y < b.rect.bottom; ++y) {
    const std::size_t at = std::size_t(y) * std::size_t(d.width()) + std::size_t(b.rect.left);
    const std::size_t from = std::size_t(y - b.rect.top) * std::size_t(w);
    if (d.bits() == 24)
      std::copy_n(b.rgb.data() + from, w, d.rgb_pixels() + at);
    else
      std::copy_n(b.index.data() + from, w, d.index_pixels() + at);
  }
  d.mark_dirty();
}

bool is_dialog(Hwnd h) { return std::strcmp(internal::class_name_of(h), dialog_class) == 0; }

// Whether the dialogs are all there is on the screen (the configuration
// modes): then the desktop shows them alone.
bool only_dialogs_up() {
  std::vector<Hwnd> tops;
  internal::visible_top_levels(&tops);
  return std::all_of(tops.begin(), tops.end(), is_dialog);
}

// A dialog's part of the display without the frame and caption drawn there:
// its desktop window has the window manager's.
Rect inner_area(Hwnd dialog) {
  Rect r;
  get_window_rect(dialog, &r);
  look::Metrics m;
  if (look::metrics(&m)) r = Rect{r.left + m.border, r.top + m.border + m.caption_height, r.right - m.border,
                                  r.bottom - m.border};
  return r;
}

// Each dialog in a desktop window of its own, transient for its owner's.
void show_dialog_windows(const std::vector<Hwnd>& dialogs) {
  std::vector<std::string> titles;
  titles.reserve(dialogs.size());
  std::vector<DialogWindow> windows;
  for (Hwnd h : dialogs) {
    char title[256];
    get_window_text(h, title, sizeof title);
    titles.emplace_back(title);
    DialogWindow w;
    w.dialog = h;
    const DialogRec* d = record(h);
    if (d && std::find(dialogs.begin(), dialogs.end(), d->owner) != dialogs.end()) w.owner = d->owner;
    w.area = inner_area(h);
    windows.push_back(w);
  }
  for (std::size_t i = 0; i < windows.size(); ++i) windows[i].title = titles[i].c_str();
  backend().set_dialog_windows(windows.data(), windows.size());
}

// The desktop shows the whole screen while any other window is up (the
// saver), else just the dialogs: each in a window of its own where the
// backend gives it one, else together in one window titled by the front one.
void update_view() {
  std::vector<Hwnd> tops;
  internal::visible_top_levels(&tops);
  bool any = false, only_dialogs = true;
  Rect area;
  Hwnd front = 0;
  std::vector<Hwnd> dialogs;
  for (Hwnd h : tops) {
    if (!is_dialog(h)) {
      only_dialogs = false;
      continue;
    }
    Rect r;
    get_window_rect(h, &r);
    area = any ? Rect{std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                      std::max(area.bottom, r.bottom)}
               : r;
    any = true;
    dialogs.push_back(h);
    if (!front || h == get_active_window()) front = h;
  }
  if (!any) return;  // between dialogs: keep what is shown
  if (!only_dialogs) {
    backend().set_view(nullptr, nullptr);
    return;
  }
  if (backend().window_per_dialog()) {
    // Owners before the dialogs they own: in the order they were made.
    std::sort(dialogs.begin(), dialogs.end());
    show_dialog_windows(dialogs);
    return;
  }
  // One dialog alone shows without its own frame and caption: the desktop
  // window gives it a title bar of its own.
  look::Metrics m;
  if (tops.size() == 1 && look::metrics(&m)) {
    area.left += m.border;
    area.right -= m.border;
    area.top += m.border + m.caption_height;
    area.bottom -= m.border;
  }
  char title[256];
  get_window_text(front, title, sizeof title);
  backend().set_view(&area, title);
}

std::int32_t dialog_proc(Hwnd h, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam) {
  DialogRec* d = record(h);
  if (d && d->proc && message != WM_PAINT) {
    if (std::int32_t handled = d->proc(h, message, wparam, lparam)) return handled;
  }
  switch (message) {
    case WM_PAINT: {
      PaintStruct ps;
      begin_paint(h, &ps);
      paint_frame(h);
      end_paint(h, &ps);
      // The controls paint after their dialog, on top of it.
      if (d)
        for (Hwnd c : d->controls) invalidate_rect(c, nullptr, false);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT:
      invalidate_rect(h, nullptr, false);
      update_view();
      return 0;
    case WM_ACTIVATE:
      invalidate_rect(h, nullptr, false);
      if (d && wparam == 0 && get_focus() && get_parent(get_focus()) == h) d->focus = get_focus();
      return 0;
    case WM_SETFOCUS:
      // The dialog passes the focus on to its control.
      if (d) {
        Hwnd to = d->focus && is_window(d->focus) && focusable(d->focus) ? d->focus : 0;
        if (!to) {
          const std::vector<Hwnd> chain = focus_chain(*d);
          if (!chain.empty()) to = chain.front();
        }
        if (to) set_focus(to);
      }
      return 0;
    case WM_SYSCOMMAND:
      // Closing a dialog is its Cancel.
      if ((wparam & 0xFFF0) == SC_CLOSE)
        send_message(h, WM_COMMAND, IDCANCEL, make_long(int(get_dlg_item(h, IDCANCEL)), BN_CLICKED));
      return 0;
    case WM_CLOSE:
      send_message(h, WM_COMMAND, IDCANCEL, 0);
      return 0;
    default:
      return def_window_proc(h, message, wparam, lparam);
  }
}

bool register_classes() {
  WndClass cls;
  if (!get_class_info(0, dialog_class, &cls)) {
    cls = WndClass{};
    cls.proc = dialog_proc;
    cls.class_name = dialog_class;
    if (!register_class(cls)) return false;
  }
  return register_button_class() && register_static_class() && register_edit_class();
}

const char* class_for(ControlKind kind, std::uint32_t* style) {
  switch (kind) {
    case ControlKind::push_button:
      *style |= BS_PUSHBUTTON | WS_TABSTOP;
      return button_class;
    case ControlKind::default_button:
      *style |= BS_DEFPUSHBUTTON | WS_TABSTOP;
      return button_class;
    case ControlKind::check_box:
      *style |= BS_AUTOCHECKBOX | WS_TABSTOP;
      return button_class;
    case ControlKind::edit:
      *style |= WS_TABSTOP;
      return edit_class;
    case ControlKind::icon:
      *style |= SS_ICON;
      return static_class;
    case ControlKind::static_text:
    default:
      return static_class;
  }
}

}  // namespace

void install_dialog_resources(const DialogTemplate* table, std::size_t count) {
  manager().templates.assign(table, table + (table ? count : 0));
}

int dialog_scale() {
  const int w = display().width(), h = display().height();
  return std::max(1, std::min(w / 640, h / 480));
}

namespace {

// Where a dialog of `w` x `h` covers none of those up, when each shows in a
// desktop window of its own: the display is then only their canvas. Right of
// the others, else below them; centred as ever when the display is full.
void place_apart(int w, int h, int* x, int* y) {
  std::vector<Hwnd> tops;
  internal::visible_top_levels(&tops);
  if (tops.empty()) return;
  int right = 0, bottom = 0;
  for (Hwnd t : tops) {
    Rect r;
    get_window_rect(t, &r);
    right = std::max(right, int(r.right));
    bottom = std::max(bottom, int(r.bottom));
  }
  if (right + w <= display().width()) {
    *x = right;
    *y = 0;
  } else if (bottom + h <= display().height()) {
    *x = 0;
    *y = bottom;
  }
}

// Makes the dialog window and its controls from the template, sends
// WM_INITDIALOG and shows it over its disabled owner; 0 when it cannot be
// made.
Hwnd build_dialog(Hinstance instance, const DialogTemplate& t, Hwnd owner, DlgProc proc) {
  look::Metrics m;
  if (!register_classes() || !look::metrics(&m)) return 0;
  const int client_w = look::dlu_x(m, t.cx), client_h = look::dlu_y(m, t.cy);
  const int w = client_w + 2 * m.border, h = client_h + m.caption_height + 2 * m.border;
  int x = std::max(0, (display().width() - w) / 2), y = std::max(0, (display().height() - h) / 2);
  if (backend().window_per_dialog() && only_dialogs_up()) place_apart(w, h, &x, &y);
  const Hwnd owner_top = owner ? internal::top_level_of(owner) : 0;
  // Above a top-most owner, and never top-most on the desktop by itself.
  const std::uint32_t ex = owner_top && is_topmost(owner_top) ? WS_EX_TOPMOST : 0;

  auto rec = std::make_unique<DialogRec>();
  DialogRec& d = *rec;
  d.proc = proc;
  const Hwnd dialog = create_window_ex(ex, dialog_class, t.caption, WS_POPUP | t.style, x, y, w, h, owner_top, 0,
                                       instance, nullptr);
  if (!dialog) return 0;
  manager().dialogs[dialog] = std::move(rec);
  const int cx = m.border, cy = m.border + m.caption_height;
  for (std::size_t i = 0; i < t.count; ++i) {
    const ControlTemplate& c = t.controls[i];
    std::uint32_t style = WS_CHILD | WS_VISIBLE | c.style;
    const char* cls = class_for(c.kind, &style);
    int cw = look::dlu_x(m, c.cx), ch = look::dlu_y(m, c.cy);
    if (c.kind == ControlKind::icon) cw = ch = icon_size * m.scale;
    const Hwnd control = create_window_ex(0, cls, c.text, style, cx + look::dlu_x(m, c.x), cy + look::dlu_y(m, c.y),
                                          cw, ch, dialog, Hmenu(c.id), instance, nullptr);
    if (!control) {
      destroy_window(dialog);
      manager().dialogs.erase(dialog);
      return 0;
    }
    d.controls.push_back(control);
    if (c.kind == ControlKind::default_button && !d.default_id) d.default_id = c.id;
  }
  if (!d.default_id) d.default_id = IDOK;

  d.owner = owner_top;
  d.disabled_owner = owner_top && !enable_window(owner_top, false);
  const std::vector<Hwnd> chain = focus_chain(d);
  const Hwnd first = chain.empty() ? 0 : chain.front();
  if (send_message(dialog, WM_INITDIALOG, std::uint16_t(first), 0) && first && !d.focus) d.focus = first;
  if (d.focus && !focusable(d.focus)) d.focus = 0;

  Rect r;
  get_window_rect(dialog, &r);
  save_beneath(d.beneath, r);
  show_window(dialog, SW_SHOW);
  update_view();
  return dialog;
}

// The nested message loop, until the dialog ends or the quit message comes
// (which is posted again for the loop outside).
void modal_loop(Hwnd dialog, DialogRec& d, bool* quit, int* quit_code) {
  Msg msg;
  while (!d.ended && is_window(dialog)) {
    if (!get_message(&msg, 0, 0, 0)) {
      *quit = true;
      *quit_code = msg.wparam;
      return;
    }
    if (dialog_message(dialog, d, msg)) continue;
    translate_message(msg);
    dispatch_message(msg);
  }
}

// Gives the owner back, destroys the dialog and puts back what it covered.
void close_dialog(Hwnd dialog, DialogRec& d) {
  const Hwnd owner_top = d.owner;

  // The owner comes back before the dialog goes, so that the activation
  // returns to it and not elsewhere.
  if (d.disabled_owner) enable_window(owner_top, true);
  Beneath beneath = std::move(d.beneath);
  if (is_window(dialog)) destroy_window(dialog);
  manager().dialogs.erase(dialog);
  restore_beneath(beneath);
  // Dialogs beneath draw themselves afresh: they may have changed while covered.
  std::vector<Hwnd> tops;
  internal::visible_top_levels(&tops);
  for (Hwnd top : tops)
    if (is_dialog(top)) invalidate_rect(top, nullptr, false);
  if (owner_top && is_window(owner_top)) set_active_window(owner_top);
  // Once the owner is in front again: the desktop's title is the front dialog's.
  update_view();
}

}  // namespace

namespace dialog_internal {

int run_dialog(Hinstance instance, const DialogTemplate& t, Hwnd owner, DlgProc proc) {
  const Hwnd dialog = build_dialog(instance, t, owner, proc);
  if (!dialog) return -1;
  DialogRec& d = *record(dialog);
  bool quit = false;
  int quit_code = 0;
  modal_loop(dialog, d, &quit, &quit_code);
  const int result = d.ended ? d.result : 0;
  close_dialog(dialog, d);
  if (quit) post_quit_message(quit_code);
  return result;
}

}  // namespace dialog_internal

int dialog_box(Hinstance instance, const char* template_name, Hwnd owner, DlgProc proc) {
  const DialogTemplate* t = find_template(template_name);
  if (!t) return -1;
  return dialog_internal::run_dialog(instance, *t, owner, proc);
}

bool end_dialog(Hwnd dialog, int result) {
  DialogRec* d = record(dialog);
  if (!d) return false;
  d->ended = true;
  d->result = result;
  return true;
}

Hwnd get_dlg_item(Hwnd dialog, int id) {
  const DialogRec* d = record(dialog);
  if (!d) return 0;
  for (Hwnd h : d->controls)
    if (get_window_long(h, GWL_ID) == id) return h;
  return 0;
}

int get_dlg_ctrl_id(Hwnd control) { return int(get_window_long(control, GWL_ID)); }

int get_dlg_item_text(Hwnd dialog, int id, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  const Hwnd h = get_dlg_item(dialog, id);
  return h ? get_window_text(h, buffer, size) : 0;
}

bool set_dlg_item_text(Hwnd dialog, int id, const char* text) {
  const Hwnd h = get_dlg_item(dialog, id);
  return h && set_window_text(h, text);
}

bool check_dlg_button(Hwnd dialog, int id, unsigned check) {
  const Hwnd h = get_dlg_item(dialog, id);
  if (!h) return false;
  send_message(h, BM_SETCHECK, std::uint16_t(check), 0);
  return true;
}

unsigned is_dlg_button_checked(Hwnd dialog, int id) {
  const Hwnd h = get_dlg_item(dialog, id);
  return h ? unsigned(send_message(h, BM_GETCHECK, 0, 0)) : BST_UNCHECKED;
}

std::int32_t send_dlg_item_message(Hwnd dialog, int id, std::uint16_t message, std::uint16_t wparam,
                                   std::int32_t lparam) {
  const Hwnd h = get_dlg_item(dialog, id);
  return h ? send_message(h, message, wparam, lparam) : 0;
}

namespace dialog_internal {

bool register_control_class(const char* name, WndProc proc) {
  WndClass cls;
  if (get_class_info(0, name, &cls)) return true;
  cls = WndClass{};
  cls.proc = proc;
  cls.wnd_extra = control_extra;
  cls.class_name = name;
  return register_class(cls);
}

bool shows_as_default(Hwnd button) {
  const Hwnd dialog = get_parent(button);
  const DialogRec* d = record(dialog);
  if (!d || !is_push_button(button)) return false;
  const Hwnd focus = get_focus();
  if (focus && get_parent(focus) == dialog && is_push_button(focus)) return focus == button;
  return get_dlg_ctrl_id(button) == d->default_id;
}

void focus_moved(Hwnd control) {
  const DialogRec* d = record(get_parent(control));
  if (!d) return;
  for (Hwnd h : d->controls)
    if (is_push_button(h)) invalidate_rect(h, nullptr, false);
}

void notify(Hwnd control, std::uint16_t code) {
  const Hwnd dialog = get_parent(control);
  if (!record(dialog)) return;
  send_message(dialog, WM_COMMAND, std::uint16_t(get_dlg_ctrl_id(control)), make_long(int(control), code));
}

}  // namespace dialog_internal


}  // namespace plat
