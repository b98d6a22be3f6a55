// Input for the end-to-end tests on a Wayland compositor: a virtual keyboard
// that types text as a user would (with the characters it makes) and a
// virtual pointer placed at absolute positions.
//
//   wayland_input WIDTH HEIGHT   (the size of the compositor's layout)
//
// then commands on standard input, one a line, each done before the next:
//   move X Y      the pointer to a position of the layout
//   type TEXT     the characters of TEXT (US layout), one key press each
//   key NAME      a key: enter, esc, space, tab, backspace, or a character
//   reclaim       makes this the seat's keyboard again, without a key
//   sleep MS      waits
// The devices stay while the input is open, so the pointer can rest.
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  wl_seat* seat = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
  zwlr_virtual_pointer_manager_v1* pointers = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    g->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener = {global, global_remove};

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "wayland_input: %s\n", why.c_str());
  std::exit(1);
}

std::uint32_t now_ms() {
  using namespace std::chrono;
  return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The key (an evdev code) and Shift state that make each character of the
// keymap at its first two levels.
struct Stroke {
  std::uint32_t key;
  bool shift;
};

class Keyboard {
 public:
  Keyboard(wl_display* display, Globals& g) : display_(display) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!keymap) die("cannot compile a US keymap (package xkb-data)");
    shift_mask_ = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    for (xkb_keycode_t code = xkb_keymap_max_keycode(keymap); code >= xkb_keymap_min_keycode(keymap) && code >= 8;
         --code) {
      for (xkb_level_index_t level = 0; level < 2; ++level) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, code, 0, level, &syms) != 1) continue;
        const std::uint32_t ch = xkb_keysym_to_utf32(syms[0]);
        if (ch > 0x20 && ch < 0x7F) strokes_[char(ch)] = Stroke{code - 8, level == 1};
      }
    }
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::size_t size = std::strlen(text) + 1;
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != ssize_t(size)) die("cannot hand the keymap over");
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat);
    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, std::uint32_t(size));
    close(fd);
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_roundtrip(display_);
  }

  void character(char c) {
    if (c == ' ') return press(Stroke{KEY_SPACE, false});
    auto it = strokes_.find(c);
    if (it == strokes_.end()) die(std::string("no key makes '") + c + "'");
    press(it->second);
  }

  void named(const std::string& name) {
    static const std::map<std::string, std::uint32_t> keys = {
        {"enter", KEY_ENTER}, {"esc", KEY_ESC}, {"space", KEY_SPACE}, {"tab", KEY_TAB}, {"backspace", KEY_BACKSPACE}};
    auto it = keys.find(name);
    if (it != keys.end()) return press(Stroke{it->second, false});
    if (name.size() != 1) die("no key named " + name);
    character(name[0]);
  }

  // Makes this the seat's keyboard again without a key (another keyboard,
  // such as wtype's, came and went). A seat left with no keyboard sends a
  // client that gets the focus modifiers before any keymap, which SDL 2.26
  // does not survive.
  // The compositor takes it up on a change of modifiers, so Shift goes on
  // and off: no key, nothing that wakes a saver.
  void reclaim() {
    zwp_virtual_keyboard_v1_modifiers(keyboard_, shift_mask_, 0, 0, 0);
    wl_display_roundtrip(display_);
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
  }

 private:
  void press(const Stroke& s) {
    if (s.shift) {
      zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_PRESSED);
      zwp_virtual_keyboard_v1_modifiers(keyboard_, shift_mask_, 0, 0, 0);
    }
    zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), s.key, WL_KEYBOARD_KEY_STATE_PRESSED);
    wl_display_roundtrip(display_);
    // Apart, as a typist's presses are: a client may join what comes at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), s.key, WL_KEYBOARD_KEY_STATE_RELEASED);
    if (s.shift) {
      zwp_virtual_keyboard_v1_key(keyboard_, now_ms(), KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_RELEASED);
      zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    }
    wl_display_roundtrip(display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  wl_display* display_;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  std::uint32_t shift_mask_ = 0;
  std::map<char, Stroke> strokes_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) die("usage: wayland_input WIDTH HEIGHT, then commands on standard input");
  const std::uint32_t width = std::uint32_t(std::atoi(argv[1]));
  const std::uint32_t height = std::uint32_t(std::atoi(argv[2]));
  if (width == 0 || height == 0) die("the layout's size must be positive");
  wl_display* display = wl_display_connect(nullptr);
  if (!display) die("cannot reach the Wayland display");
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &g);
  wl_display_roundtrip(display);
  if (!g.seat) die("the compositor has no seat");
  if (!g.keyboards) die("the compositor offers no virtual keyboard (zwp_virtual_keyboard_manager_v1)");
  if (!g.pointers) die("the compositor offers no virtual pointer (zwlr_virtual_pointer_manager_v1)");
  Keyboard keyboard(display, g);
  zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
  wl_display_roundtrip(display);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    if (!(in >> command) || command[0] == '#') continue;
    if (command == "move") {
      long x = -1;
      long y = -1;
      in >> x >> y;
      if (x < 0 || y < 0 || x >= long(width) || y >= long(height)) die("no such position: " + line);
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), std::uint32_t(x), std::uint32_t(y), width, height);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (command == "type") {
      std::string text;
      std::getline(in >> std::ws, text);
      for (char c : text) keyboard.character(c);
    } else if (command == "key") {
      std::string name;
      in >> name;
      keyboard.named(name);
    } else if (command == "reclaim") {
      keyboard.reclaim();
    } else if (command == "sleep") {
      int ms = 0;
      in >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
      die("unknown command: " + line);
    }
    if (wl_display_roundtrip(display) < 0) die("the compositor went away");
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
