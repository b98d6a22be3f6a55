// Kernel services that ask Linux: free memory and file descriptors, the
// fault traps, the program's own path.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/kernel.h"

namespace plat {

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

namespace {

FaultHandler fault_handlers[2] = {nullptr, nullptr};
std::atomic<bool> in_fault{false};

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
