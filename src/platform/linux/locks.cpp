// Per-user locks: flock on files "orvale-<name>.lock" in $XDG_RUNTIME_DIR when
// it is private to us, or else in a private directory /tmp/orvale-<uid> (the
// state directory when that name is taken). The kernel drops a lock when its
// process dies, so a crashed copy never blocks the next start. With a scope,
// the files are "orvale-<name>@<scope>.lock". A lock's file goes when its
// holder lets go of it or ends, so that the files of windows long gone do
// not pile up.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/kernel/locks.h"

namespace plat::internal {

namespace {

struct Held {
  std::string name;  // sanitised
  std::string path;  // the lock file; empty when there is none
  int fd = -1;       // -1: no lock file could be made, nothing to release
  pid_t owner = 0;   // a forked child inherits the table but is not the holder
  bool used = false;
};

// The locks this process holds. flock on a second open file conflicts with
// our own lock, so these names are never "held elsewhere".
std::vector<Held>& held() {
  static std::vector<Held> table;
  return table;
}

std::string sanitise(const char* name) {
  std::string out;
  for (const char* p = name ? name : ""; *p && out.size() < 100; ++p) {
    char c = *p;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    out += ok ? c : '_';
  }
  return out.empty() ? "_" : out;
}

// Says once that other copies cannot be seen.
void tell_no_locks(const std::string& why) {
  static bool told = false;
  if (told) return;
  told = true;
  std::fprintf(stderr, "orvale: %s; running without locks\n", why.c_str());
}

// A directory of ours that nobody else may write into: anyone who can could
// hold our locks, or plant files under their names. Reading it does no harm,
// since the lock files themselves are ours only.
bool is_private_directory(const std::string& dir, bool follow) {
  struct stat st;
  int r = follow ? ::stat(dir.c_str(), &st) : ::lstat(dir.c_str(), &st);
  return r == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

std::string& scope() {
  static std::string text;
  return text;
}

// The name of a lock as its file and the table know it.
std::string lock_name(const char* name) {
  std::string clean = sanitise(name);
  if (!scope().empty()) clean += "@" + scope();
  return clean;
}

// The directory of the lock files; empty when there is none we can trust.
// XDG_RUNTIME_DIR counts only when it is such a directory (a session
// manager may hand over one that is missing, shared or someone else's);
// otherwise, as when it is unset, a private directory under /tmp serves,
// and where another user has taken that name first, the user's own state
// directory.
std::string lock_directory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && is_private_directory(runtime, true)) return runtime;
  std::string dir = "/tmp/orvale-" + std::to_string(::getuid());
  std::string why;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot make " + dir;
  } else if (!is_private_directory(dir, false)) {
    // Someone else's directory, or a link planted under our name, could
    // hand our locks to another user.
    why = dir + " is not a private directory of ours";
  } else {
    return dir;
  }
  const std::string state = state_directory();
  if (!state.empty() && is_private_directory(state, false)) return state;
  tell_no_locks(why + ", nor is the state directory usable");
  return {};
}

std::string lock_path(const std::string& dir, const std::string& name) {
  return dir + "/orvale-" + name + ".lock";
}

int find_held(const std::string& name) {
  for (std::size_t i = 0; i < held().size(); ++i)
    if (held()[i].used && held()[i].owner == ::getpid() && held()[i].name == name) return int(i);
  return -1;
}

// Opens and locks the file at `path`. The holder of a lock removes its file
// before letting go, so a file locked here may have left the directory in
// the meantime: then it is another's turn, on a new file, and we try again.
// -1 with `taken` when another process holds the lock.
int lock_file(const std::string& path, bool* taken) {
  *taken = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      *taken = errno == EWOULDBLOCK;
      ::close(fd);
      return -1;
    }
    struct stat locked, named;
    if (::fstat(fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino)
      return fd;
    ::close(fd);
  }
  return -1;
}

// Lets go of a held lock, removing its file while it is still locked, so
// that nobody can have locked that file meanwhile.
void drop(Held& h) {
  if (h.fd >= 0) {
    if (!h.path.empty()) ::unlink(h.path.c_str());
    ::close(h.fd);
  }
  h = Held{};
}

// Locks still held when the program ends (a window never destroyed, an exit
// from deep inside) go too; a forked child's copies of the table are not its.
void drop_all_at_exit() {
  for (Held& h : held())
    if (h.used && h.owner == ::getpid()) drop(h);
}

}  // namespace

int hold_lock(const char* name) {
  std::string clean = lock_name(name);
  if (find_held(clean) >= 0) return -1;  // not re-entrant
  static const bool at_exit = std::atexit(drop_all_at_exit) == 0;
  (void)at_exit;
  int fd = -1;
  std::string dir = lock_directory();
  std::string path;
  if (!dir.empty()) {
    path = lock_path(dir, clean);
    bool taken = false;
    fd = lock_file(path, &taken);
    if (taken) return -1;
    if (fd < 0) tell_no_locks("cannot lock " + path);
  }
  // Without a lock file the saver still runs; it just cannot see other copies.
  std::vector<Held>& table = held();
  std::size_t slot = 0;
  while (slot < table.size() && table[slot].used) ++slot;
  if (slot == table.size()) table.emplace_back();
  table[slot] = Held{clean, fd < 0 ? std::string() : path, fd, ::getpid(), true};
  return int(slot);
}

void release_lock(int token) {
  std::vector<Held>& table = held();
  if (token < 0 || std::size_t(token) >= table.size() || !table[std::size_t(token)].used) return;
  drop(table[std::size_t(token)]);
}

bool lock_held_elsewhere(const char* name) {
  std::string clean = lock_name(name);
  if (find_held(clean) >= 0) return false;
  std::string dir = lock_directory();
  if (dir.empty()) return false;
  int fd = ::open(lock_path(dir, clean).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int r;
  while ((r = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
  }
  bool busy = r != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // closing drops the probe's lock
  return busy;
}

void set_lock_scope(const char* text) { scope() = text && *text ? sanitise(text) : std::string(); }

}  // namespace plat::internal
