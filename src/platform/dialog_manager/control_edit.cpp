// Single-line edit fields: a caret, a selection, a character limit and a
// password character. The text lives in the window's text as UTF-8; the masked field
// draws and measures through one helper, so the caret sits on the masked
// glyphs. The field's text reaches only the dialog that asks for it.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/dialog_manager/dialog_internal.h"
#include "platform/dialog_manager/dialog_look.h"
#include "platform/kernel/text.h"
#include "platform/user.h"
#include "platform/window_manager/window_manager.h"

namespace plat {

namespace {

using namespace dialog_internal;

constexpr int default_limit = 30000;

struct EditState {
  int caret = 0;   // in characters
  int anchor = 0;  // the other end of the selection; the caret itself when none
  int first = 0;   // the first character shown, when the text is wider than the field
  int limit = default_limit;
  char32_t mask = 0;  // the password character, 0 for none

  int sel_start() const { return std::min(caret, anchor); }
  int sel_end() const { return std::max(caret, anchor); }
  bool selected() const { return caret != anchor; }
  void collapse(int at) { caret = anchor = at; }
};

// The fields' states, owned here, so that a program that ends with a dialog
// still up (its windows never destroyed) gives them back all the same.
std::map<Hwnd, std::unique_ptr<EditState>>& states() {
  static std::map<Hwnd, std::unique_ptr<EditState>> all;
  return all;
}

EditState* state(Hwnd h) {
  auto it = states().find(h);
  return it == states().end() ? nullptr : it->second.get();
}

// Overwrites a copy of the field's text once it is no longer needed.
template <typename Text>
void wipe(Text& text) {
  volatile auto* p = text.data();
  for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

// A malformed byte stands for itself, so that no text set on the field is
// lost.
std::u32string decode(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    std::size_t n = utf8_decode(std::string_view(s).substr(i), &c);
    if (n == 0) {
      c = static_cast<unsigned char>(s[i]);
      n = 1;
    }
    out += c;
    i += n;
  }
  return out;
}

std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) utf8_append(c, out);
  return out;
}

std::u32string read(Hwnd h) {
  std::string text(std::size_t(4 * default_limit + 1), '\0');
  text.resize(std::size_t(get_window_text(h, text.data(), int(text.size()))));
  std::u32string chars = decode(text);
  wipe(text);
  return chars;
}

void write(Hwnd h, std::u32string& chars) {
  std::string text = encode(chars);
  set_window_text(h, text.c_str());
  wipe(text);
  wipe(chars);
}

// What the field shows of `chars` from character `from` on: the characters,
// or as many password characters.
std::string shown(const EditState& s, const std::u32string& chars, int from, int to) {
  std::string out;
  for (int i = from; i < to && i < int(chars.size()); ++i)
    utf8_append(s.mask ? s.mask : chars[std::size_t(i)], out);
  return out;
}

int inner_width(Hwnd h, const look::Metrics& m) {
  Rect r;
  get_client_rect(h, &r);
  return std::max(1, r.right - 6 * m.scale);
}

// Keeps the caret inside the part of the text that is shown.
void scroll_to_caret(Hwnd h, EditState& s, const std::u32string& chars, const look::Metrics& m) {
  if (s.caret < s.first) s.first = s.caret;
  while (s.first < s.caret && look::text_width(shown(s, chars, s.first, s.caret), m) > inner_width(h, m))
    ++s.first;
}

void paint(Hwnd h, look::Canvas& c, const look::Metrics& m) {
  EditState* s = state(h);
  if (!s) return;
  const int sc = m.scale;
  const bool enabled = is_window_enabled(h);
  const Rect r{0, 0, c.width(), c.height()};
  c.edge(r, true, sc);
  c.fill(Rect{2 * sc, 2 * sc, r.right - 2 * sc, r.bottom - 2 * sc}, enabled ? look::white : look::silver);
  std::u32string chars = read(h);
  scroll_to_caret(h, *s, chars, m);
  const int x = 3 * sc, y = (c.height() - m.line_height) / 2;
  // Cut to what fits, so that no glyph runs into the border.
  int last = s->first;
  while (last < int(chars.size()) && look::text_width(shown(*s, chars, s->first, last + 1), m) <= inner_width(h, m))
    ++last;
  const bool focused = get_focus() == h && enabled;
  // The selection shows as white on navy, only while the field has the focus.
  const int a = focused && s->selected() ? std::clamp(s->sel_start(), s->first, last) : last;
  const int b = focused && s->selected() ? std::clamp(s->sel_end(), s->first, last) : last;
  const look::Colour ink = enabled ? look::black : look::grey, paper = enabled ? look::white : look::silver;
  int at = x;
  const int parts[4] = {s->first, a, b, last};
  for (int i = 0; i < 3; ++i) {
    if (parts[i + 1] <= parts[i]) continue;
    look::Label label;
    label.text = shown(*s, chars, parts[i], parts[i + 1]);
    const int w = look::text_width(label.text, m);
    if (i == 1) {
      c.fill(Rect{at, y, at + w, y + m.line_height}, look::navy);
      c.text(at, y, label, look::white, look::navy, m);
    } else {
      c.text(at, y, label, ink, paper, m);
    }
    at += w;
    wipe(label.text);
  }
  if (focused && !s->selected()) {
    std::string before = shown(*s, chars, s->first, s->caret);
    const int cx = x + look::text_width(before, m);
    wipe(before);
    c.fill(Rect{cx, y, cx + sc, y + m.line_height}, look::black);
  }
  wipe(chars);
}

void changed(Hwnd h) { invalidate_rect(h, nullptr, false); }

// Takes the selected characters out of `chars`; the caret stays where they were.
void cut_selection(EditState& s, std::u32string& chars) {
  const int from = s.sel_start(), to = s.sel_end();
  chars.erase(std::size_t(from), std::size_t(to - from));
  s.collapse(from);
}

// The caret moves to `to`; with Shift the selection grows or shrinks with
// it, without, it goes.
void move_caret(EditState& s, int to, bool extend) {
  s.caret = to;
  if (!extend) s.anchor = to;
}

void key(Hwnd h, std::uint16_t vk) {
  EditState* s = state(h);
  if (!s) return;
  std::u32string chars = read(h);
  const int n = int(chars.size());
  s->caret = std::clamp(s->caret, 0, n);
  s->anchor = std::clamp(s->anchor, 0, n);
  const bool shift = internal::key_held(VK_SHIFT);
  switch (vk) {
    case VK_LEFT:
      // Without Shift a selection is left at its start.
      move_caret(*s, s->selected() && !shift ? s->sel_start() : std::max(0, s->caret - 1), shift);
      break;
    case VK_RIGHT:
      move_caret(*s, s->selected() && !shift ? s->sel_end() : std::min(n, s->caret + 1), shift);
      break;
    case VK_HOME:
      move_caret(*s, 0, shift);
      break;
    case VK_END:
      move_caret(*s, n, shift);
      break;
    case VK_BACK:
    case VK_DELETE:
      if (s->selected()) {
        cut_selection(*s, chars);
      } else if (vk == VK_BACK && s->caret > 0) {
        chars.erase(std::size_t(s->caret - 1), 1);
        s->collapse(s->caret - 1);
      } else if (vk == VK_DELETE && s->caret < n) {
        chars.erase(std::size_t(s->caret), 1);
      } else {
        break;
      }
      write(h, chars);
      changed(h);
      break;
    default:
      break;
  }
  wipe(chars);
  invalidate_rect(h, nullptr, false);
}

// A character replaces the selection, or goes in at the caret.
void type(Hwnd h, char32_t ch) {
  EditState* s = state(h);
  // Control characters (Backspace, Enter, Ctrl+letter) are no text.
  if (!s || ch < 0x20 || ch == 0x7F) return;
  std::u32string chars = read(h);
  s->caret = std::clamp(s->caret, 0, int(chars.size()));
  s->anchor = std::clamp(s->anchor, 0, int(chars.size()));
  bool edited = s->selected();
  if (edited) cut_selection(*s, chars);
  // Longer input is cut at the limit, never taken.
  if (int(chars.size()) < s->limit) {
    chars.insert(chars.begin() + s->caret, ch);
    s->collapse(s->caret + 1);
    edited = true;
  }
  if (edited) {
    write(h, chars);
    changed(h);
  }
  wipe(chars);
}

void click(Hwnd h, int x) {
  EditState* s = state(h);
  look::Metrics m;
  if (!s || !look::metrics(&m)) return;
  set_focus(h);
  std::u32string chars = read(h);
  int best = s->first;
  for (int i = s->first; i <= int(chars.size()); ++i) {
    std::string before = shown(*s, chars, s->first, i);
    const int w = 3 * m.scale + look::text_width(before, m);
    wipe(before);
    if (w > x) {
      // The nearer side of the character under the point.
      std::string one = shown(*s, chars, i - 1, i);
      best = i > s->first && w - x > look::text_width(one, m) / 2 ? i - 1 : i;
      wipe(one);
      break;
    }
    best = i;
  }
  s->collapse(best);
  wipe(chars);
  invalidate_rect(h, nullptr, false);
}

std::int32_t edit_proc(Hwnd h, std::uint16_t message, std::uint16_t wparam, std::int32_t lparam) {
  switch (message) {
    case WM_CREATE: {
      auto s = std::make_unique<EditState>();
      if (get_window_long(h, GWL_STYLE) & ES_PASSWORD) s->mask = U'*';
      states()[h] = std::move(s);
      return 0;
    }
    case WM_DESTROY:
      states().erase(h);
      return 0;
    case WM_PAINT:
      look::paint_control(h, paint);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETTEXT:
      if (EditState* s = state(h)) {
        std::u32string chars = read(h);
        // A text set from outside is cut to the limit too.
        if (int(chars.size()) > s->limit) {
          chars.resize(std::size_t(s->limit));
          write(h, chars);  // comes back here within the limit
        }
        s->collapse(std::min(s->caret, int(chars.size())));
        s->first = 0;
        wipe(chars);
      }
      invalidate_rect(h, nullptr, false);
      return 0;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (message == WM_SETFOCUS && state(h)) state(h)->collapse(int(read(h).size()));
      invalidate_rect(h, nullptr, false);
      return 0;
    case EM_SETSEL:
      if (EditState* s = state(h)) {
        std::u32string chars = read(h);
        const int n = int(chars.size());
        wipe(chars);
        const int from = std::int16_t(lo_word(lparam)), to = std::int16_t(hi_word(lparam));
        s->anchor = from < 0 ? n : std::min(int(from), n);
        s->caret = to < 0 ? n : std::min(int(to), n);
        invalidate_rect(h, nullptr, false);
      }
      return 0;
    case EM_GETSEL:
      if (const EditState* s = state(h)) return make_long(s->sel_start(), s->sel_end());
      return 0;
    case EM_LIMITTEXT:
      if (EditState* s = state(h)) s->limit = wparam == 0 ? default_limit : std::min<int>(wparam, default_limit);
      return 0;
    case EM_SETPASSWORDCHAR:
      if (EditState* s = state(h)) s->mask = wparam;
      invalidate_rect(h, nullptr, false);
      return 0;
    case WM_KEYDOWN:
      key(h, wparam);
      return 0;
    case WM_CHAR:
      type(h, wparam);
      return 0;
    case WM_LBUTTONDOWN:
      click(h, std::int16_t(lo_word(lparam)));
      return 0;
    default:
      return def_window_proc(h, message, wparam, lparam);
  }
}

}  // namespace

namespace dialog_internal {

bool register_edit_class() { return register_control_class(edit_class, edit_proc); }

bool is_edit(Hwnd control) { return std::strcmp(internal::class_name_of(control), edit_class) == 0; }

}  // namespace dialog_internal

}  // namespace plat
