// The input script that the headless backend replays.
//
// Script, one command a line; '#' at the start of a word begins a comment:
//   at <ms>              later commands wait until the clock reaches <ms>
//   key <key>            press and release: a character or a key name
//   keydown/keyup <key>  one half of a press
//   move <x> <y>         the mouse to an absolute position
//   click <button>       press and release left, right or middle
//   type <text>          the rest of the line, key by key
//   snapshot <path>      the display as a PNG
//   sleep <ms>           real time passes, the clock stands still
// Key names: space enter esc tab backspace ctrl alt shift f1..f12 left right
// up down pageup pagedown home end insert delete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_manager/input.h"

namespace plat {

// One step of a script, with the time at which it is due.
struct ScriptAction {
  enum class Kind { key, mouse_move, mouse_button, snapshot, sleep };
  Kind kind = Kind::key;
  std::uint64_t due_us = 0;
  int line = 0;
  // key
  std::uint16_t vk = 0;
  bool down = false;
  char32_t ch = 0;
  // mouse_move
  int x = 0;
  int y = 0;
  // mouse_button (down as for keys)
  Button button = Button::left;
  // snapshot
  std::string path;
  // sleep
  std::uint32_t ms = 0;
};

struct ScriptError {
  int line = 0;
  std::string reason;
};

// False, with the line and the reason, for the first line that is not a
// command.
bool parse_script(std::string_view text, std::vector<ScriptAction>* actions, ScriptError* error);

}  // namespace plat
