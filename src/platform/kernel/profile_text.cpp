// The text side of the settings store: reading and changing ini text the
// way the old profile calls did, for the store of files (profile.cpp) and
// the page's store (web_store.cpp) alike.
#include "platform/kernel/profile_text.h"
#include "platform/kernel/text.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace plat {

namespace {


bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Blanks go from both ends, line ends only from the back. The result still points into the
// caller's text, even when nothing is left, and classify relies on that to turn it into offsets.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// "other" is a line with text that fits no other kind, such as one without "=". Reads ignore it,
// but set counts it as section content when it places a new key.
enum class Kind { blank, comment, section, key, other };

// Names and values are kept as offsets, since a line's text moves whenever
// the vector of lines grows.
struct Line {
  // Joining the raw text of all lines in order gives the file back, which is how untouched lines
  // survive a write byte for byte.
  std::string raw;  // as in the file, its line end included
  Kind kind = Kind::other;
  std::size_t name_at = 0, name_size = 0;    // section or key, trimmed
  std::size_t value_at = 0, value_size = 0;  // key only, trimmed

  std::string_view name() const { return std::string_view(raw).substr(name_at, name_size); }
  std::string_view value() const { return std::string_view(raw).substr(value_at, value_size); }
};

// Offsets count from the start of raw, so a skipped byte order mark and any indentation are
// included. For "  Key = a b " the name is at 2 with size 3 and the value at 8 with size 3. Must
// run again whenever raw changes.
void classify(Line& line, bool first) {
  std::string_view all = line.raw;
  std::string_view s = all;
  if (first && s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  s = trim(s);
  auto at = [&](std::string_view part) { return std::size_t(part.data() - all.data()); };
  line.name_at = line.name_size = line.value_at = line.value_size = 0;
  if (s.empty()) {
    line.kind = Kind::blank;
  } else if (s[0] == ';' || s[0] == '#') {
    line.kind = Kind::comment;
  } else if (s[0] == '[') {
    line.kind = Kind::section;
    // Without a closing bracket the rest of the line is the name; text after a closing bracket is
    // ignored.
    std::size_t close = s.find(']');
    std::string_view name =
        trim(s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    line.name_at = at(name);
    line.name_size = name.size();
  } else if (std::size_t eq = s.find('='); eq != std::string_view::npos) {
    line.kind = Kind::key;
    // Only the first "=" divides the line: "a=b=c" is key "a" with value "b=c".
    std::string_view name = trim(s.substr(0, eq));
    std::string_view value = trim(s.substr(eq + 1));
    line.name_at = at(name);
    line.name_size = name.size();
    line.value_at = at(value);
    line.value_size = value.size();
  } else {
    line.kind = Kind::other;
  }
}

class IniText {
 public:
  // A line ends in LF, CR LF or a bare CR; lines written end as the first
  // line does.
  explicit IniText(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      // If no line end follows, the last line runs to the end of the text and stays unterminated
      // until something is written after it.
      std::size_t at = text.find_first_of("\r\n", pos);
      std::size_t end = text.size();
      if (at != std::string::npos) {
        end = at + 1;
        if (text[at] == '\r' && end < text.size() && text[end] == '\n') ++end;
        if (lines_.empty()) eol_ = text.substr(at, end - at);
      }
      lines_.push_back(Line{text.substr(pos, end - pos)});
      pos = end;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) classify(lines_[i], i == 0);
  }

  std::string text() const {
    std::string out;
    for (const Line& l : lines_) out += l.raw;
    return out;
  }

  // The first section of that name: [header, end) with end at the next header.
  bool find_section(std::string_view name, std::size_t* header, std::size_t* end) const {
    return find_section_from(0, name, header, end);
  }

  // The first matching key in the first matching section wins. The pointer goes into lines_, so
  // any insert or erase may invalidate it.
  const Line* find_key(std::string_view section, std::string_view key) const {
    std::size_t header, end;
    if (!find_section(section, &header, &end)) return nullptr;
    for (std::size_t i = header + 1; i < end; ++i)
      if (lines_[i].kind == Kind::key && same_name(lines_[i].name(), key)) return &lines_[i];
    return nullptr;
  }

  // Names come in file order, with duplicates repeated. They are views into lines_ and must be
  // used before this object changes or dies.
  std::vector<std::string_view> keys(std::string_view section) const {
    std::vector<std::string_view> out;
    std::size_t header, end;
    if (!find_section(section, &header, &end)) return out;
    for (std::size_t i = header + 1; i < end; ++i)
      if (lines_[i].kind == Kind::key) out.push_back(lines_[i].name());
    return out;
  }

  // Returns true when the text changed.
  bool set(std::string_view section, std::string_view key, std::string_view value) {
    std::size_t header, end;
    if (!find_section(section, &header, &end)) {
      // A new section goes at the end, set off by a blank line unless one is there already.
      // Setting y=2 in section b of "[a]\nx=1" gives "[a]\nx=1\n\n[b]\ny=2\n".
      if (!lines_.empty()) {
        terminate(lines_.size() - 1);
        if (lines_.back().kind != Kind::blank) insert(lines_.size(), eol_);
      }
      insert(lines_.size(), "[" + std::string(section) + "]" + eol_);
      insert(lines_.size(), std::string(key) + "=" + std::string(value) + eol_);
      return true;
    }
    // The new key follows the last key or unrecognised line, so blanks and comments trailing the
    // section stay below it. In a section with neither, it comes right after the header.
    std::size_t last = header;
    for (std::size_t i = header + 1; i < end; ++i) {
      Line& l = lines_[i];
      if (l.kind == Kind::key && same_name(l.name(), key)) {
        // An equal value reports no change. Quotes count here, although profile_read strips them.
        if (l.value() == value) return false;
        // The key keeps the spelling the file has, not the caller's; indentation and blanks around
        // "=" are not kept.
        std::string stored_key(l.name());
        replace(i, stored_key + "=" + std::string(value) + eol_);
        return true;
      }
      if (l.kind == Kind::key || l.kind == Kind::other) last = i;
    }
    // The line before may be the file's last and lack a line end; without this the new key would
    // be glued onto it.
    terminate(last);
    insert(last + 1, std::string(key) + "=" + std::string(value) + eol_);
    return true;
  }

  // Removes the key from the section every lookup reads.
  bool remove_key(std::string_view section, std::string_view key) {
    std::size_t header, end;
    if (!find_section(section, &header, &end)) return false;
    bool changed = false;
    // Going backwards keeps the indexes still to be visited valid after an erase. Every duplicate
    // goes, or the next one would become visible to find_key.
    for (std::size_t i = end; i-- > header + 1;) {
      if (lines_[i].kind == Kind::key && same_name(lines_[i].name(), key)) {
        lines_.erase(lines_.begin() + std::ptrdiff_t(i));
        changed = true;
      }
    }
    return changed;
  }

  // Removes every section of that name, with all its lines.
  bool remove_section(std::string_view section) {
    bool changed = false;
    std::size_t header, end;
    // Searches afresh after each erase, since the indexes have moved and a later section of the
    // same name would now be the first.
    while (find_section(section, &header, &end)) {
      lines_.erase(lines_.begin() + std::ptrdiff_t(header), lines_.begin() + std::ptrdiff_t(end));
      changed = true;
    }
    return changed;
  }

 private:
  bool find_section_from(std::size_t from, std::string_view name, std::size_t* header,
                         std::size_t* end) const {
    for (std::size_t i = from; i < lines_.size(); ++i) {
      if (lines_[i].kind != Kind::section || !same_name(lines_[i].name(), name)) continue;
      std::size_t j = i + 1;
      while (j < lines_.size() && lines_[j].kind != Kind::section) ++j;
      *header = i;
      *end = j;
      return true;
    }
    return false;
  }

  // Moves the lines behind it and may reallocate, so Line references and name views taken earlier
  // must not be used afterwards.
  void insert(std::size_t at, std::string raw) {
    lines_.insert(lines_.begin() + std::ptrdiff_t(at), Line{std::move(raw)});
    classify(lines_[at], at == 0);
  }
  void replace(std::size_t at, std::string raw) {
    lines_[at].raw = std::move(raw);
    classify(lines_[at], at == 0);
  }
  void terminate(std::size_t at) {
    const std::string& raw = lines_[at].raw;
    if (!raw.ends_with('\n') && !raw.ends_with('\r')) replace(at, raw + eol_);
  }

  std::vector<Line> lines_;
  std::string eol_ = "\n";
};

// A name or value that would break the line it is written into.
bool fits_line(std::string_view s, std::string_view forbidden) {
  return s.find_first_of(forbidden) == std::string_view::npos;
}

// Cuts to leave room for the NUL: "abcdef" with size 5 gives "abcd" and returns 4. Without a
// usable buffer nothing is written.
int copy_out(std::string_view text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::size_t n = std::min(text.size(), std::size_t(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return int(n);
}

// The key list of a section: each name ended by a NUL, the list by another.
int copy_key_list(const std::vector<std::string_view>& keys, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  // With keys "ab" and "cde" and size 6, room is 5. "ab" and its NUL take 3, leaving 2 for "c" and
  // a NUL; the list's NUL goes at index 5 and the result is 4, size - 2.
  std::size_t room = std::size_t(size) - 1;  // the final NUL
  std::size_t used = 0;
  for (std::string_view key : keys) {
    if (used + key.size() + 1 > room) {
      std::size_t n = room - used;
      std::memcpy(buffer + used, key.data(), n > 0 ? n - 1 : 0);
      if (n > 0) buffer[used + n - 1] = '\0';
      buffer[room] = '\0';
      return size - 2;
    }
    std::memcpy(buffer + used, key.data(), key.size());
    used += key.size();
    buffer[used++] = '\0';
  }
  buffer[used] = '\0';
  return int(used);
}


}  // namespace


// Parses the whole text on each call. The default is copied as given, with no trimming or quote
// stripping, and has no part in a key list.
int profile_read(const std::string* text, const char* section, const char* key, const char* def, char* buffer,
                 int size) {
  std::string_view fallback = def ? def : "";
  if (!text || !section) return key ? copy_out(fallback, buffer, size) : copy_key_list({}, buffer, size);
  IniText ini(*text);
  if (!key) return copy_key_list(ini.keys(trim(section)), buffer, size);
  const Line* line = ini.find_key(trim(section), trim(key));
  // Only a missing key gets the default; a key with nothing after "=" gives an empty string.
  if (!line) return copy_out(fallback, buffer, size);
  // The length test below keeps a value that is a single quote character from counting as its own
  // pair.
  std::string_view value = line->value();
  // A value in matching quotes is given without them, as the old calls did.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return copy_out(value, buffer, size);
}

// Call this before profile_apply, which checks nothing itself and needs a section that is not
// null. A key starting with "[", ";" or "#" is refused because classify would read its line back
// as a section or a comment.
bool profile_write_fits(const char* section, const char* key, const char* value) {
  if (!section) return false;
  std::string_view sec = trim(section);
  if (sec.empty() || !fits_line(sec, "]\r\n")) return false;
  std::string_view k = key ? trim(key) : std::string_view();
  if (key && (k.empty() || k[0] == '[' || k[0] == ';' || k[0] == '#' || !fits_line(k, "=\r\n"))) return false;
  return !value || fits_line(value, "\r\n");
}

bool profile_apply(std::string* text, const char* section, const char* key, const char* value) {
  std::string_view sec = trim(section);
  IniText ini(*text);
  // The key is tested first, so with a null key the value is ignored and the whole section goes.
  bool changed = !key     ? ini.remove_section(sec)
                 : !value ? ini.remove_key(sec, trim(key))
                          : ini.set(sec, trim(key), value);
  if (changed) *text = ini.text();
  return changed;
}

}  // namespace plat
