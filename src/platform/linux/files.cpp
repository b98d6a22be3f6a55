// Files on Linux: the tests and renames of the trace's rotation, private
// appends, and the file a fault handler appends to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/kernel.h"

namespace plat {

bool file_exists(const char* path) {
  struct stat st;
  return path && *path && ::stat(path, &st) == 0;
}

bool file_rename(const char* from, const char* to) {
  return from && to && *from && *to && ::rename(from, to) == 0;
}

bool file_delete(const char* path) {
  if (!path || !*path) return false;
  return ::unlink(path) == 0 || errno == ENOENT;
}

namespace {

// Only calls that are safe inside a signal handler: fault_append uses it too.
bool append_at(int dir_fd, const char* path, const char* data, std::size_t length) {
  // O_NONBLOCK keeps a FIFO planted under the name from blocking the open;
  // it means nothing for the regular file we accept.
  int fd = ::openat(dir_fd, path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return false;
  }
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  ::close(fd);
  return done == length;
}

}  // namespace

bool append_to_private_file(const char* path, const char* data, std::size_t length) {
  if (!path || !*path || (!data && length > 0)) return false;
  return append_at(AT_FDCWD, path, data, length);
}

namespace {

// The fault file: its directory, opened ahead, and its name within it.
constexpr std::size_t fault_name_size = 256;
int fault_dir_fd = -1;
char fault_name[fault_name_size] = "";

}  // namespace

void set_fault_file(const char* path) {
  if (fault_dir_fd >= 0) ::close(fault_dir_fd);
  fault_dir_fd = -1;
  fault_name[0] = '\0';
  if (!path || !*path) return;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  std::size_t length = std::strlen(name);
  if (length == 0 || length >= fault_name_size) return;
  std::string dir = slash ? std::string(path, slash == path ? 1 : std::size_t(slash - path)) : ".";
  fault_dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fault_dir_fd >= 0) std::memcpy(fault_name, name, length + 1);
}

void fault_append(const char* data, std::size_t length) {
  if (fault_dir_fd >= 0 && data) append_at(fault_dir_fd, fault_name, data, length);
}

}  // namespace plat
