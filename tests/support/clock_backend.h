// A backend for tests and benchmarks: time stands still until the code
// waits, then jumps to the wait's end, so waiting costs nothing and the
// waits the code chose can be read back.
#pragma once

#include <cstdint>

#include "platform/backends/backend.h"
#include "platform/types.h"

namespace test_support {

class ClockBackend : public plat::Backend {
 public:
  std::uint64_t now_us() override { return now; }
  void pump() override {}
  void wait(std::uint64_t until_us) override {
    ++waits;
    if (until_us > now) now = until_us;
  }
  void present() override {}
  int message_box(const char*, const char*, unsigned) override { return plat::IDOK; }
  bool headless() const override { return true; }

  std::uint64_t now = 0;
  int waits = 0;
};

}  // namespace test_support
