// Kernel services every build shares: the clock, the version, the
// environment. What asks Linux itself is kernel_linux.cpp, the settings
// store profile.cpp, files files.cpp.
#include "platform/kernel.h"

#include <cstdio>
#include <cstdlib>

#include "platform/backends/backend.h"

namespace plat {

std::uint32_t clock_ticks() {
  // 18.2 ticks a second, in integers so that no rounding shifts a tick.
  return std::uint32_t(backend().now_us() * 182 / 10'000'000);
}

std::uint32_t get_version() { return 0x0A03; }

const char* get_env(const char* name) { return name ? std::getenv(name) : nullptr; }

char path_separator() { return '/'; }

void output_debug_string(const char* text) {
  if (text) std::fprintf(stderr, "%s\n", text);
}

}  // namespace plat
