// Running the program: the old platform's instance handles, told apart by
// the instance lock, and what the backend gives back when WinMain returns.
#include "platform/backends/backend.h"
#include "platform/entry.h"
#include "platform/host/run.h"
#include "platform/kernel/locks.h"

namespace plat::internal {

namespace {

constexpr const char* instance_lock = "instance";
constexpr Hinstance this_instance = 1;
constexpr Hinstance other_instance = 1;

}  // namespace

int run_program(const char* cmd_line) {
  // Held for the whole run: the kernel lets go of it when the process ends,
  // however it ends.
  const int lock = hold_lock(instance_lock);
  const Hinstance prev_instance = lock < 0 ? other_instance : 0;

  const int code = WinMain(this_instance, prev_instance, cmd_line, SW_SHOWNORMAL);

  backend().shutdown();
  release_lock(lock);
  return code;
}

}  // namespace plat::internal
