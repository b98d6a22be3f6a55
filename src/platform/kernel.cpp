// Kernel services on Linux: the clock, version and resource figures, the
// environment, files and the fault traps. The settings store is profile.cpp.
#include "platform/kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"

namespace plat {

std::uint32_t clock_ticks() {
  // 18.2 ticks a second, in integers so that no rounding shifts a tick.
  return std::uint32_t(backend().now_us() * 182 / 10'000'000);
}

std::uint32_t get_version() { return 0x0A03; }

std::uint32_t get_free_space() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return 0;
  unsigned long long bytes =
      (static_cast<unsigned long long>(info.freeram) + info.bufferram) * (info.mem_unit ? info.mem_unit : 1);
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : std::uint32_t(bytes);
}

// The share of this process's file descriptors still free: the nearest thing
// this platform has to the old fixed heaps of windows and drawing objects.
// The same figure serves every kind.
int get_free_system_resources(int /*kind*/) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur == 0)
    return 100;
  long open = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++open;
    ::closedir(dir);
    --open;  // the directory's own descriptor
  }
  if (open < 0) open = 0;
  unsigned long long total = limit.rlim_cur;
  unsigned long long used = std::uint64_t(open) > total ? total : std::uint64_t(open);
  return int((total - used) * 100 / total);
}

const char* get_env(const char* name) { return name ? std::getenv(name) : nullptr; }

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

char path_separator() { return '/'; }

namespace {

FaultHandler fault_handlers[2] = {nullptr, nullptr};
std::atomic<bool> in_fault{false};

// The fault file: its directory, opened ahead, and its name within it.
constexpr std::size_t fault_name_size = 256;
int fault_dir_fd = -1;
char fault_name[fault_name_size] = "";

// A stack of its own, so that a fault from a stack overflow still reaches
// the handler.
alignas(16) char fault_stack[64 * 1024];

void on_alarm(int) { ::_exit(0); }

void on_signal(int signal_number) {
  // A second fault while handling the first ends the program at once.
  if (in_fault.exchange(true)) ::_exit(0);
  // The handler only appends to a file, but that file could sit on a file
  // system that hangs; a timer ends the program in any case.
  struct sigaction alarm_action {};
  sigemptyset(&alarm_action.sa_mask);
  alarm_action.sa_handler = on_alarm;
  ::sigaction(SIGALRM, &alarm_action, nullptr);
  ::alarm(3);
  FaultHandler handler = fault_handlers[signal_number == SIGFPE ? 0 : 1];
  if (handler) handler(signal_number);
  // Returning would run the faulting instruction again.
  ::_exit(0);
}

void install(int signal_number, bool on) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (on) {
    action.sa_handler = on_signal;
    action.sa_flags = SA_ONSTACK;
  } else {
    action.sa_handler = SIG_DFL;
  }
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void set_fault_handler(Fault fault, FaultHandler handler) {
  static bool stack_ready = false;
  if (handler && !stack_ready) {
    stack_t stack{};
    stack.ss_sp = fault_stack;
    stack.ss_size = sizeof fault_stack;
    stack_ready = ::sigaltstack(&stack, nullptr) == 0;
  }
  if (fault == Fault::arithmetic) {
    fault_handlers[0] = handler;
    install(SIGFPE, handler != nullptr);
  } else {
    fault_handlers[1] = handler;
    install(SIGSEGV, handler != nullptr);
    install(SIGBUS, handler != nullptr);
  }
}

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

void output_debug_string(const char* text) {
  if (text) std::fprintf(stderr, "%s\n", text);
}

int get_module_file_name(std::uint32_t, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  const ssize_t n = readlink("/proc/self/exe", buffer, std::size_t(size));
  if (n <= 0 || n >= size) {
    buffer[0] = '\0';
    return 0;
  }
  buffer[n] = '\0';
  return int(n);
}

}  // namespace plat
