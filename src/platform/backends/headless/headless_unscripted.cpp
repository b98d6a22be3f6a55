// The headless backend of a run without a script: the real clock, no input,
// and the end on SIGTERM, SIGINT or the time limit.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/backends/headless/headless_backend.h"

namespace plat {

namespace {

class UnscriptedBackend final : public HeadlessBackend {
 public:
  explicit UnscriptedBackend(std::uint64_t limit_us) : HeadlessBackend({}), limit_us_(limit_us) {
    sigemptyset(&ending_);
    sigaddset(&ending_, SIGTERM);
    sigaddset(&ending_, SIGINT);
    sigprocmask(SIG_BLOCK, &ending_, nullptr);
  }

  std::uint64_t now_us() override {
    auto span = std::chrono::steady_clock::now() - start_;
    return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(span).count());
  }

  // Drawing loops pump between segments; looking for a signal that often
  // would cost more than the drawing.
  void pump() override {
    std::uint64_t now = now_us();
    if (now - last_look_us_ < 1000) return;
    last_look_us_ = now;
    sigset_t pending;
    if (now >= limit_us_ || (sigpending(&pending) == 0 && has_ending_signal(pending))) end();
  }

  void wait(std::uint64_t until_us) override {
    for (;;) {
      std::uint64_t now = now_us();
      if (now >= limit_us_) end();
      if (now >= until_us) return;
      std::uint64_t span = std::min(until_us, limit_us_) - now;
      timespec timeout{time_t(span / 1'000'000), long(span % 1'000'000 * 1000)};
      if (sigtimedwait(&ending_, nullptr, &timeout) >= 0) end();
    }
  }

 private:
  bool has_ending_signal(const sigset_t& set) const {
    return sigismember(&set, SIGTERM) == 1 || sigismember(&set, SIGINT) == 1;
  }

  // No destructor runs: the saver's would call the platform after its
  // shutdown.
  [[noreturn]] void end() {
    shutdown();
    std::fflush(nullptr);
    std::_Exit(0);
  }

  std::uint64_t limit_us_;
  sigset_t ending_{};
  std::uint64_t last_look_us_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

std::unique_ptr<Backend> make_unscripted_backend(std::uint64_t limit_us) {
  return std::make_unique<UnscriptedBackend>(limit_us);
}

}  // namespace plat
