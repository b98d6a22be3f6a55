// The settings store: "control.ini" and its neighbours as ini files in the
// user's configuration directory, read and written the way the old profile
// calls did, without ever losing a line of a file it cannot understand.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"

namespace plat {

namespace {

constexpr const char* settings_file = "control.ini";
// A settings file is a few hundred bytes; anything this big is not one, and
// rewriting a prefix of it would lose the rest.
constexpr std::size_t max_file_size = 1 << 20;

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
    if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
    if (x != y) return false;
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

struct Location {
  std::string path;
  bool create_directory = false;  // ours to make when missing
};

// Where a profile file lives. False for names that would leave the directory.
bool locate(const char* file, Location* out) {
  if (!file || !*file || std::strchr(file, '/') || std::strcmp(file, ".") == 0 ||
      std::strcmp(file, "..") == 0)
    return false;
  std::string ini = env_or_empty("ORVALE_INI");
  std::string dir;
  std::string name = file;
  bool is_settings = same_text(file, settings_file);
  if (!ini.empty()) {
    std::size_t slash = ini.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : ini.substr(0, slash == 0 ? 1 : slash);
    if (is_settings) {
      out->path = ini;
      out->create_directory = false;
      return true;
    }
  } else {
    std::string config = env_or_empty("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
      std::string home = env_or_empty("HOME");
      if (home.empty()) {
        const passwd* pw = getpwuid(getuid());
        if (pw && pw->pw_dir) home = pw->pw_dir;
      }
      if (home.empty()) return false;
      config = home + "/.config";
    }
    dir = config + "/orvale";
    out->create_directory = true;
    if (is_settings) name = settings_file;
  }
  out->path = dir == "/" ? "/" + name : dir + "/" + name;
  return true;
}

enum class Load { ok, missing, refused };

// Reads the whole file, or refuses: not a regular file, unreadable, too big,
// or binary (a NUL byte). A refused file is never rewritten.
Load load_file(const std::string& path, std::string* text) {
  text->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? Load::missing : Load::refused;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > max_file_size) {
    ::close(fd);
    return Load::refused;
  }
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return Load::refused;
    }
    if (n == 0) break;
    text->append(chunk, std::size_t(n));
    if (text->size() > max_file_size) {  // grew while we read it
      ::close(fd);
      return Load::refused;
    }
  }
  ::close(fd);
  if (text->find('\0') != std::string::npos) return Load::refused;
  return Load::ok;
}

enum class Kind { blank, comment, section, key, other };

// Names and values are kept as offsets, since a line's text moves whenever
// the vector of lines grows.
struct Line {
  std::string raw;  // as in the file, its line end included
  Kind kind = Kind::other;
  std::size_t name_at = 0, name_size = 0;    // section or key, trimmed
  std::size_t value_at = 0, value_size = 0;  // key only, trimmed

  std::string_view name() const { return std::string_view(raw).substr(name_at, name_size); }
  std::string_view value() const { return std::string_view(raw).substr(value_at, value_size); }
};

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
    std::size_t close = s.find(']');
    std::string_view name =
        trim(s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    line.name_at = at(name);
    line.name_size = name.size();
  } else if (std::size_t eq = s.find('='); eq != std::string_view::npos) {
    line.kind = Kind::key;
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
  explicit IniText(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t nl = text.find('\n', pos);
      std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
      lines_.push_back(Line{text.substr(pos, end - pos)});
      pos = end;
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) classify(lines_[i], i == 0);
    for (const Line& l : lines_) {
      if (l.raw.size() >= 2 && l.raw.ends_with("\r\n")) {
        eol_ = "\r\n";
        break;
      }
      if (l.raw.ends_with('\n')) break;
    }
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

  const Line* find_key(std::string_view section, std::string_view key) const {
    std::size_t header, end;
    if (!find_section(section, &header, &end)) return nullptr;
    for (std::size_t i = header + 1; i < end; ++i)
      if (lines_[i].kind == Kind::key && same_text(lines_[i].name(), key)) return &lines_[i];
    return nullptr;
  }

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
      if (!lines_.empty()) {
        terminate(lines_.size() - 1);
        if (lines_.back().kind != Kind::blank) insert(lines_.size(), eol_);
      }
      insert(lines_.size(), "[" + std::string(section) + "]" + eol_);
      insert(lines_.size(), std::string(key) + "=" + std::string(value) + eol_);
      return true;
    }
    std::size_t last = header;
    for (std::size_t i = header + 1; i < end; ++i) {
      Line& l = lines_[i];
      if (l.kind == Kind::key && same_text(l.name(), key)) {
        if (l.value() == value) return false;
        std::string stored_key(l.name());
        replace(i, stored_key + "=" + std::string(value) + eol_);
        return true;
      }
      if (l.kind == Kind::key || l.kind == Kind::other) last = i;
    }
    terminate(last);
    insert(last + 1, std::string(key) + "=" + std::string(value) + eol_);
    return true;
  }

  // Removes the key from the section every lookup reads.
  bool remove_key(std::string_view section, std::string_view key) {
    std::size_t header, end;
    if (!find_section(section, &header, &end)) return false;
    bool changed = false;
    for (std::size_t i = end; i-- > header + 1;) {
      if (lines_[i].kind == Kind::key && same_text(lines_[i].name(), key)) {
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
      if (lines_[i].kind != Kind::section || !same_text(lines_[i].name(), name)) continue;
      std::size_t j = i + 1;
      while (j < lines_.size() && lines_[j].kind != Kind::section) ++j;
      *header = i;
      *end = j;
      return true;
    }
    return false;
  }

  void insert(std::size_t at, std::string raw) {
    lines_.insert(lines_.begin() + std::ptrdiff_t(at), Line{std::move(raw)});
    classify(lines_[at], at == 0);
  }
  void replace(std::size_t at, std::string raw) {
    lines_[at].raw = std::move(raw);
    classify(lines_[at], at == 0);
  }
  void terminate(std::size_t at) {
    if (!lines_[at].raw.ends_with('\n')) replace(at, lines_[at].raw + eol_);
  }

  std::vector<Line> lines_;
  std::string eol_ = "\n";
};

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool make_directories(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !make_directories(dir.substr(0, slash))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The temporary name of a settings file being replaced: ".NAME.XXXXXX".
std::string temp_pattern(const std::string& name) { return "." + name + ".XXXXXX"; }

bool is_temp_of(std::string_view entry, const std::string& name) {
  const std::string pattern = temp_pattern(name);
  return entry.size() == pattern.size() &&
         entry.starts_with(std::string_view(pattern).substr(0, pattern.size() - 6));
}

// Removes what killed writers left under a temporary name. A writer holds a
// lock on its file for as long as the file has that name, so a file we can
// lock is nobody's any more.
void remove_stale_temps(int dir_fd, const std::string& name) {
  int scan_fd = ::dup(dir_fd);
  if (scan_fd < 0) return;
  DIR* dir = ::fdopendir(scan_fd);
  if (!dir) {
    ::close(scan_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temp_of(entry->d_name, name)) continue;
    int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_uid == ::geteuid() && ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev)
      ::unlinkat(dir_fd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// An unnamed file in the directory, so that a writer killed while writing
// leaves nothing behind. -1 where the file system cannot make one.
int open_unnamed(int dir_fd) { return ::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }

// Gives the unnamed file a temporary name beside its target, for the rename.
bool name_unnamed(int fd, int dir_fd, const std::string& name, std::string* temp) {
  static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return false;
    std::string candidate = temp_pattern(name);
    for (std::size_t i = 0; i < sizeof random; ++i)
      candidate[candidate.size() - 6 + i] = letters[random[i] % (sizeof letters - 1)];
    if (::linkat(AT_FDCWD, proc.c_str(), dir_fd, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      *temp = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Writes the new text beside the old file and renames it over, so that a
// crash leaves either the old file or the new one, never half of either.
// The text is written into an unnamed file that gets its temporary name
// only for the rename, and under a lock that tells later writers whether
// a temporary they find is still somebody's.
bool replace_file(const Location& where, const std::string& text, bool existed, mode_t mode) {
  std::string path = where.path;
  if (existed) {
    // Write through a symbolic link to its target, so the link survives.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (!existed && where.create_directory && !make_directories(dir)) return false;
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  remove_stale_temps(dir_fd, name);

  std::string temp;
  int fd = open_unnamed(dir_fd);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    // Named from the start: a kill leaves it for the next writer to remove.
    std::string pattern = (dir == "/" ? "" : dir) + "/" + temp_pattern(name);
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd = ::mkostemp(buffer.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
      ::close(dir_fd);
      return false;
    }
    temp = std::string(buffer.data()).substr(pattern.size() - temp_pattern(name).size());
  }
  bool ok = ::flock(fd, LOCK_EX) == 0 && (!existed || ::fchmod(fd, mode & 07777) == 0) &&
            write_all(fd, text) && ::fsync(fd) == 0;
  if (ok && unnamed) ok = name_unnamed(fd, dir_fd, name, &temp);
  if (ok) ok = ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) == 0;
  if (!ok && !temp.empty()) ::unlinkat(dir_fd, temp.c_str(), 0);
  ok = ::close(fd) == 0 && ok;  // drops the lock, after the rename
  if (ok) ::fsync(dir_fd);
  ::close(dir_fd);
  return ok;
}

// A name or value that would break the line it is written into.
bool fits_line(std::string_view s, std::string_view forbidden) {
  return s.find_first_of(forbidden) == std::string_view::npos;
}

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

int get_private_profile_string(const char* section, const char* key, const char* def, char* buffer, int size,
                               const char* file) {
  std::string_view fallback = def ? def : "";
  Location where;
  std::string text;
  if (!section || !locate(file, &where) || load_file(where.path, &text) != Load::ok)
    return key ? copy_out(fallback, buffer, size) : copy_key_list({}, buffer, size);
  IniText ini(text);
  if (!key) return copy_key_list(ini.keys(trim(section)), buffer, size);
  const Line* line = ini.find_key(trim(section), trim(key));
  if (!line) return copy_out(fallback, buffer, size);
  std::string_view value = line->value();
  // A value in matching quotes is given without them, as the old calls did.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return copy_out(value, buffer, size);
}

bool write_private_profile_string(const char* section, const char* key, const char* value, const char* file) {
  // Every call reads the file afresh, so there is no cache to flush.
  if (!section) return true;
  std::string_view sec = trim(section);
  if (sec.empty() || !fits_line(sec, "]\r\n")) return false;
  std::string_view k = key ? trim(key) : std::string_view();
  if (key && (k.empty() || k[0] == '[' || k[0] == ';' || k[0] == '#' || !fits_line(k, "=\r\n"))) return false;
  if (value && !fits_line(value, "\r\n")) return false;

  Location where;
  if (!locate(file, &where)) return false;
  std::string text;
  Load load = load_file(where.path, &text);
  if (load == Load::refused) return false;
  bool existed = load == Load::ok;
  struct stat st {};
  // A read-only settings file stays as it is; the mode bits are asked too,
  // since access() lets the superuser write anything.
  if (existed && (::stat(where.path.c_str(), &st) != 0 || ::access(where.path.c_str(), W_OK) != 0 ||
                  (st.st_mode & 0222) == 0))
    return false;

  IniText ini(text);
  bool changed = !key ? ini.remove_section(sec) : !value ? ini.remove_key(sec, k) : ini.set(sec, k, value);
  if (!changed) return true;
  return replace_file(where, ini.text(), existed, st.st_mode);
}

}  // namespace plat
