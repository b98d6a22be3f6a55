// The input script of the headless backend: its lines read into timed
// actions, with the line and the reason for the first that is not a command.
#include "platform/backends/headless/headless_script.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/text.h"
#include "platform/types.h"

namespace plat {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Carriage returns are dropped at the end only, mixed with blanks in whatever order, so a script
// saved with CRLF line ends reads like one with plain newlines.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}



// One key as a script line names it, before the held modifiers are applied. Entries from the name
// table and function keys set only vk and ch, so the three flags stay false for them; char_stroke
// fills them in.
struct Stroke {
  std::uint16_t vk = 0;
  char32_t ch = 0;
  bool shifted = false;  // typed with Shift
  bool letter = false;
  bool printable = false;
};

struct NamedKey {
  const char* name;
  std::uint16_t vk;
  char32_t ch;
};

// A zero character means that the press carries a key code and no text.
constexpr NamedKey named_keys[] = {
    {"space", VK_SPACE, ' '},
    {"enter", VK_RETURN, '\r'},
    {"esc", VK_ESCAPE, 0x1B},
    {"tab", VK_TAB, '\t'},
    {"backspace", VK_BACK, 0x08},
    {"ctrl", VK_CONTROL, 0},
    {"alt", VK_MENU, 0},
    {"shift", VK_SHIFT, 0},
    {"left", VK_LEFT, 0},
    {"right", VK_RIGHT, 0},
    {"up", VK_UP, 0},
    {"down", VK_DOWN, 0},
    {"pageup", VK_PRIOR, 0},
    {"pagedown", VK_NEXT, 0},
    {"home", VK_HOME, 0},
    {"end", VK_END, 0},
    {"insert", VK_INSERT, 0},
    {"delete", VK_DELETE, 0},
};

// Letters share the uppercase code in vk and keep their case in ch, so 'a' and 'A' differ in ch
// and shifted only. Characters without a case here, such as '!' or 'é', go out as VK_OEM_OTHER
// without Shift; the character itself still travels in ch.
Stroke char_stroke(char32_t c) {
  Stroke s;
  s.ch = c;
  s.printable = true;
  if (c >= 'a' && c <= 'z') {
    s.vk = std::uint16_t(c - 'a' + 'A');
    s.letter = true;
  } else if (c >= 'A' && c <= 'Z') {
    s.vk = std::uint16_t(c);
    s.letter = s.shifted = true;
  } else if (c >= '0' && c <= '9') {
    s.vk = std::uint16_t(c);
  } else if (c == ' ') {
    s.vk = VK_SPACE;
  } else if (c == '-' || c == '_') {
    s.vk = VK_OEM_MINUS;
    s.shifted = c == '_';
  } else if (c == '=' || c == '+') {
    s.vk = VK_OEM_PLUS;
    s.shifted = c == '+';
  } else {
    s.vk = VK_OEM_OTHER;
  }
  return s;
}

// A key as the script names it: one character, or a name.
bool resolve_key(std::string_view word, Stroke* out) {
  char32_t c;
  // A word that is one whole code point is a character, however many bytes it takes. This comes
  // before the names, so "f" is the letter and only "f1" and the like reach the function keys
  // below.
  if (utf8_decode(word, &c) == word.size()) {
    *out = char_stroke(c);
    return true;
  }
  for (const NamedKey& k : named_keys) {
    if (same_name(word, k.name)) {
      *out = Stroke{k.vk, k.ch};
      return true;
    }
  }
  if (word.size() >= 2 && (word[0] == 'f' || word[0] == 'F')) {
    int n = 0;
    for (char d : word.substr(1)) {
      // The test on n stops long digit strings before n can overflow: "f1234" ends here at the 4,
      // when n is 123, while "f123" leaves the loop and fails the range test.
      if (d < '0' || d > '9' || n > 12) return false;
      n = n * 10 + (d - '0');
    }
    // A leading zero is refused, so "f01" is no key; "f12" gives VK_F1 + 11.
    if (n >= 1 && n <= 12 && word[1] != '0') {
      *out = Stroke{std::uint16_t(VK_F1 + n - 1), 0};
      return true;
    }
  }
  return false;
}

// Accepts -max - 1 to max when a sign is allowed, so a max of 32767 lets -32768 through. A lone
// "-" fails, and *out is written only on success.
bool parse_number(std::string_view s, bool allow_sign, long long max, long long* out) {
  bool negative = allow_sign && !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  // Twelve digits at most keep the sum below far inside long long, so the range can be tested
  // after the loop.
  if (s.empty() || s.size() > 12) return false;
  long long v = 0;
  for (char d : s) {
    if (d < '0' || d > '9') return false;
    v = v * 10 + (d - '0');
  }
  if (negative) v = -v;
  if (v > max || v < -max - 1) return false;
  *out = v;
  return true;
}

// Turns lines into actions one at a time. The due time and the held modifiers carry over from line
// to line, so one parser must see the whole script in order.
class Parser {
 public:
  explicit Parser(std::vector<ScriptAction>* out) : out_(out) {}

  // Empty when the line is good, else the reason.
  std::string line(int number, std::string_view text);

 private:
  void emit(ScriptAction a) {
    a.line = line_;
    a.due_us = due_us_;
    out_->push_back(std::move(a));
  }
  void key_event(std::uint16_t vk, bool down, char32_t ch) {
    ScriptAction a;
    a.kind = ScriptAction::Kind::key;
    a.vk = vk;
    a.down = down;
    a.ch = down ? ch : 0;
    emit(std::move(a));
  }
  // The character a press makes with the modifiers held now.
  char32_t typed(const Stroke& s) const {
    // Ctrl with a letter gives the control character, whatever the case: 'C' becomes 'c', and 'c'
    // - 'a' + 1 is 3.
    if (ctrl_ && s.letter) return (s.ch | 0x20) - 'a' + 1;
    // Other typed characters make no text under Ctrl. Named keys are not marked printable, so
    // Enter keeps its '\r'.
    if (ctrl_ && s.printable) return 0;
    if (shift_ && s.letter) return s.ch & ~char32_t(0x20);
    return s.ch;
  }
  // The modifier state changes before typed() is asked, and lasts until the opposite half comes,
  // even many lines later.
  void half(const Stroke& s, bool down) {
    if (s.vk == VK_CONTROL) ctrl_ = down;
    if (s.vk == VK_SHIFT) shift_ = down;
    key_event(s.vk, down, typed(s));
  }
  // Shift is added only when the script does not already hold it; otherwise the release here would
  // end a Shift that a keydown began. "key A" alone gives four events: Shift down, A down with
  // 'A', A up, Shift up.
  void press(const Stroke& s) {
    bool add_shift = s.shifted && !shift_;
    if (add_shift) key_event(VK_SHIFT, true, 0);
    key_event(s.vk, true, typed(s));
    key_event(s.vk, false, 0);
    if (add_shift) key_event(VK_SHIFT, false, 0);
  }

  std::vector<ScriptAction>* out_;
  int line_ = 0;
  std::uint64_t due_us_ = 0;
  bool ctrl_ = false;
  bool shift_ = false;
};

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Each command checks its arguments in full before it emits, so a line that fails adds no action.
std::string Parser::line(int number, std::string_view text) {
  line_ = number;
  // '#' starts a comment where a word could start, so "type a#b" keeps its text.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && (i == 0 || is_blank(text[i - 1]))) {
      text = text.substr(0, i);
      break;
    }
  }
  text = trim(text);
  if (text.empty()) return {};
  std::size_t gap = 0;
  while (gap < text.size() && !is_blank(text[gap])) ++gap;
  std::string_view command = text.substr(0, gap);
  std::string_view rest = trim(text.substr(gap));
  bool one_word = !rest.empty() && rest.find_first_of(" \t") == std::string_view::npos;
  long long n = 0;

  if (command == "at" || command == "sleep") {
    if (!one_word || !parse_number(rest, false, 0xFFFFFFFFll, &n))
      return quoted(command) + " needs a time in milliseconds (0 to 4294967295), not " + quoted(rest);
    if (command == "at") {
      // Emits nothing itself. Actions stay in file order, so after "at 500" a later "at 200" does
      // not move anything forward: its commands are already due when their turn comes.
      due_us_ = std::uint64_t(n) * 1000;
    } else {
      ScriptAction a;
      a.kind = ScriptAction::Kind::sleep;
      a.ms = std::uint32_t(n);
      emit(std::move(a));
    }
    return {};
  }
  if (command == "key" || command == "keydown" || command == "keyup") {
    Stroke s;
    if (rest.empty()) return quoted(command) + " needs a key";
    if (!one_word || !resolve_key(rest, &s))
      return "unknown key " + quoted(rest) +
             " (a character, or space enter esc tab backspace ctrl alt shift f1..f12 left right up "
             "down pageup pagedown home end insert delete)";
    if (command == "key")
      press(s);
    else
      half(s, command == "keydown");
    return {};
  }
  if (command == "move") {
    std::size_t space = rest.find_first_of(" \t");
    std::string_view xs = rest.substr(0, space);
    // Whatever follows the first number must be one number: "move 1 2 3" leaves "2 3" here, which
    // parse_number refuses for its blank.
    std::string_view ys = space == std::string_view::npos ? std::string_view() : trim(rest.substr(space));
    long long x = 0, y = 0;
    if (!parse_number(xs, true, 32767, &x) || !parse_number(ys, true, 32767, &y))
      return "'move' needs two whole numbers from -32768 to 32767, not " + quoted(rest);
    ScriptAction a;
    a.kind = ScriptAction::Kind::mouse_move;
    a.x = int(x);
    a.y = int(y);
    emit(std::move(a));
    return {};
  }
  if (command == "click") {
    Button b;
    if (rest == "left")
      b = Button::left;
    else if (rest == "right")
      b = Button::right;
    else if (rest == "middle")
      b = Button::middle;
    else
      return "'click' needs left, right or middle, not " + quoted(rest);
    // Press and release are two actions with the same due time.
    for (bool down : {true, false}) {
      ScriptAction a;
      a.kind = ScriptAction::Kind::mouse_button;
      a.button = b;
      a.down = down;
      emit(std::move(a));
    }
    return {};
  }
  if (command == "type") {
    if (rest.empty()) return "'type' needs text";
    // All the text is decoded before the first press, so bad UTF-8 late in the line leaves no
    // half-typed text behind.
    std::vector<Stroke> strokes;
    while (!rest.empty()) {
      char32_t c;
      std::size_t len = utf8_decode(rest, &c);
      if (len == 0) return "'type' text is not valid UTF-8";
      strokes.push_back(char_stroke(c));
      rest.remove_prefix(len);
    }
    for (const Stroke& s : strokes) press(s);
    return {};
  }
  if (command == "snapshot") {
    if (rest.empty()) return "'snapshot' needs a file name";
    ScriptAction a;
    a.kind = ScriptAction::Kind::snapshot;
    // The whole rest of the line is the path, so it may hold blanks inside.
    a.path = std::string(rest);
    emit(std::move(a));
    return {};
  }
  return "unknown command " + quoted(command) +
         " (at, key, keydown, keyup, move, click, type, snapshot or sleep)";
}

}  // namespace

// Old contents of *actions are dropped first. On failure the actions of the lines before the bad
// one remain there; *error is written only on failure.
bool parse_script(std::string_view text, std::vector<ScriptAction>* actions, ScriptError* error) {
  actions->clear();
  Parser parser(actions);
  int number = 0;
  // The test on number sends an empty script through once, as a single blank line. A newline at
  // the very end starts no further line.
  while (!text.empty() || number == 0) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++number;
    if (line.find('\0') != std::string_view::npos) {
      *error = {number, "the script holds a NUL byte; it is not a text file"};
      return false;
    }
    std::string reason = parser.line(number, line);
    if (!reason.empty()) {
      *error = {number, std::move(reason)};
      return false;
    }
    if (nl == std::string_view::npos) break;
  }
  return true;
}

}  // namespace plat
