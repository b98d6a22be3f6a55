// The settings store: "control.ini" and its neighbours as ini files in the
// user's configuration directory, read and written the way the old profile
// calls did (profile_text.cpp), without ever losing a line of a file it
// cannot understand.
#include <dirent.h>
#include <fcntl.h>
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
#include "platform/kernel/profile_text.h"
#include "platform/kernel/text.h"
#include "platform/linux/xdg.h"

namespace plat {

namespace {

constexpr const char* settings_file = "control.ini";
// A settings file is a few hundred bytes; anything this big is not one and
// is never rewritten. It is still read, up to a size where reading it at
// every look would stall the program, since it may hold the password.
constexpr std::size_t max_file_size = 1 << 20;
constexpr std::size_t max_read_size = 16 << 20;

// Why the last write failed, for profile_write_failure.
struct Failure {
  bool failed = false;
  std::string path;
  std::string reason;
};
Failure& last_failure() {
  static Failure failure;
  return failure;
}

// The system's word for an error, as the end of a sentence.
std::string reason_of(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
    text[0] = char(text[0] - 'A' + 'a');
  return text;
}

bool fail(const std::string& path, const std::string& reason) {
  last_failure() = Failure{true, path, reason};
  return false;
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
  bool is_settings = same_name(file, settings_file);
  if (!ini.empty()) {
    std::size_t slash = ini.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : ini.substr(0, slash == 0 ? 1 : slash);
    if (is_settings) {
      out->path = ini;
      out->create_directory = false;
      return true;
    }
  } else {
    const std::string config = xdg_directory("XDG_CONFIG_HOME", ".config");
    if (config.empty()) return false;
    dir = config + "/orvale";
    out->create_directory = true;
    if (is_settings) name = settings_file;
  }
  out->path = dir == "/" ? "/" + name : dir + "/" + name;
  return true;
}

enum class Load { ok, missing, refused };

struct Loaded {
  Load load = Load::missing;
  std::string why;         // refused: why it cannot be read
  std::string unwritable;  // ok: why it must not be rewritten; empty when it may be
};

// Reads the whole file, or refuses: not a regular file, unreadable or far
// too big. A file that reads but is no settings file (binary, too big) is
// read as it is and never rewritten.
Loaded load_file(const std::string& path, std::string* text) {
  Loaded result;
  text->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return result;
    result.load = Load::refused;
    result.why = reason_of(errno);
    return result;
  }
  result.load = Load::refused;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    result.why = reason_of(errno);
  } else if (S_ISDIR(st.st_mode)) {
    result.why = "it is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    result.why = "it is not a regular file";
  } else if (std::uint64_t(st.st_size) > max_read_size) {
    result.why = "it is over 16 MiB, no settings file";
  }
  if (!result.why.empty()) {
    ::close(fd);
    return result;
  }
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.why = reason_of(errno);
      ::close(fd);
      text->clear();
      return result;
    }
    if (n == 0) break;
    text->append(chunk, std::size_t(n));
    if (text->size() > max_read_size) {  // grew while we read it
      result.why = "it is over 16 MiB, no settings file";
      ::close(fd);
      text->clear();
      return result;
    }
  }
  ::close(fd);
  result.load = Load::ok;
  if (text->size() > max_file_size)
    result.unwritable = "it is over 1 MiB, more than a settings file holds, and would lose the rest";
  else if (text->find('\0') != std::string::npos)
    result.unwritable = "it holds a NUL byte, so it is no text file";
  return result;
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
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
  errno = 0;
  if (!existed && where.create_directory && !make_private_directories(dir))
    return fail(where.path, errno ? reason_of(errno) : "its directory cannot be made");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return fail(where.path, reason_of(errno));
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
      const int error = errno;
      ::close(dir_fd);
      return fail(where.path, reason_of(error));
    }
    temp = std::string(buffer.data()).substr(pattern.size() - temp_pattern(name).size());
  }
  bool ok = ::flock(fd, LOCK_EX) == 0 && (!existed || ::fchmod(fd, mode & 07777) == 0) &&
            write_all(fd, text) && ::fsync(fd) == 0;
  if (ok && unnamed) ok = name_unnamed(fd, dir_fd, name, &temp);
  if (ok) ok = ::renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) == 0;
  int error = ok ? 0 : errno;
  if (!ok && !temp.empty()) ::unlinkat(dir_fd, temp.c_str(), 0);
  if (::close(fd) != 0 && ok) {  // drops the lock, after the rename
    ok = false;
    error = errno;
  }
  if (ok) ::fsync(dir_fd);
  ::close(dir_fd);
  if (!ok) return fail(where.path, error ? reason_of(error) : "it cannot be replaced");
  return true;
}

}  // namespace

int get_private_profile_string(const char* section, const char* key, const char* def, char* buffer, int size,
                               const char* file) {
  Location where;
  std::string text;
  const bool readable = section && locate(file, &where) && load_file(where.path, &text).load == Load::ok;
  return profile_read(readable ? &text : nullptr, section, key, def, buffer, size);
}

bool write_private_profile_string(const char* section, const char* key, const char* value, const char* file) {
  last_failure() = Failure{};
  // Every call reads the file afresh, so there is no cache to flush.
  if (!section) return true;
  Location where;
  if (!locate(file, &where)) return fail(file ? file : "", "there is no directory for it");
  if (!profile_write_fits(section, key, value))
    return fail(where.path, "a name or value holds a line end or a character its line cannot hold");

  std::string text;
  const Loaded loaded = load_file(where.path, &text);
  if (loaded.load == Load::refused) return fail(where.path, loaded.why);
  if (!loaded.unwritable.empty()) return fail(where.path, loaded.unwritable);
  bool existed = loaded.load == Load::ok;
  struct stat st {};
  // A read-only settings file stays as it is; the mode bits are asked too,
  // since access() lets the superuser write anything.
  if (existed) {
    if (::stat(where.path.c_str(), &st) != 0) return fail(where.path, reason_of(errno));
    if (::access(where.path.c_str(), W_OK) != 0) {
      if (errno == EROFS) return fail(where.path, reason_of(errno));
      return fail(where.path, "it is read-only");
    }
    if ((st.st_mode & 0222) == 0) return fail(where.path, "it is read-only");
  }

  if (!profile_apply(&text, section, key, value)) return true;
  return replace_file(where, text, existed, st.st_mode);
}

bool profile_write_failure(std::string* path, std::string* reason) {
  const Failure& failure = last_failure();
  if (path) *path = failure.path;
  if (reason) *reason = failure.reason;
  return failure.failed;
}

bool profile_readable(const char* file, std::string* path, std::string* reason) {
  Location where;
  if (!locate(file, &where)) return true;  // no file anywhere: nothing stored
  std::string text;
  const Loaded loaded = load_file(where.path, &text);
  if (path) *path = where.path;
  if (reason) *reason = loaded.why;
  return loaded.load != Load::refused;
}

}  // namespace plat
