// The headless backend: the virtual clock and the replay of the script.
#include "platform/backends/headless/headless_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/display/display.h"
#include "platform/linux/png.h"
#include "platform/types.h"

namespace plat {

namespace {

void sleep_ms(std::uint32_t ms) {
  timespec left{time_t(ms / 1000), long(ms % 1000) * 1'000'000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void perform_action(const ScriptAction& a) {
  switch (a.kind) {
    case ScriptAction::Kind::key:
      input_key(a.vk, a.down, a.ch);
      break;
    case ScriptAction::Kind::mouse_move:
      input_mouse_move(a.x, a.y);
      break;
    case ScriptAction::Kind::mouse_button:
      input_mouse_button(a.button, a.down);
      break;
    case ScriptAction::Kind::snapshot:
      if (!write_png(display(), a.path.c_str())) {
        struct stat st;
        const bool in_the_way = ::lstat(a.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
        std::fprintf(stderr, "orvale: script line %d: cannot write the snapshot %s%s\n", a.line,
                     a.path.c_str(), in_the_way ? ": not a regular file" : "");
        std::exit(2);
      }
      break;
    case ScriptAction::Kind::sleep:
      sleep_ms(a.ms);
      break;
  }
}

}  // namespace

HeadlessBackend::HeadlessBackend(std::vector<ScriptAction> actions, Perform perform)
    : actions_(std::move(actions)), perform_(perform ? std::move(perform) : Perform(perform_action)) {}

std::uint64_t HeadlessBackend::now_us() {
  if (++reads_ >= spin_reads) {
    reads_ = 0;
    move_clock(now_ + tick_us);
  }
  return now_;
}

// The time of a tick as the kernel counts them (clock_ticks): the first
// microsecond at which now_us * 182 / 10'000'000 reaches it.
static std::uint64_t tick_start_us(std::uint32_t tick) {
  return (std::uint64_t(tick) * 10'000'000 + 181) / 182;
}

void HeadlessBackend::set_tick_sink(TickSink sink) {
  tick_sink_ = std::move(sink);
  next_tick_ = 0;
  while (tick_sink_ && tick_start_us(next_tick_) <= now_) tick_sink_(next_tick_++);
}

void HeadlessBackend::move_clock(std::uint64_t to_us) {
  // The sink sees each tick before the program runs on at its time.
  if (tick_sink_)
    while (tick_start_us(next_tick_) <= to_us) {
      now_ = tick_start_us(next_tick_);
      tick_sink_(next_tick_++);
    }
  if (to_us > now_) now_ = to_us;
}

bool HeadlessBackend::run_due() {
  bool ran = false;
  while (next_ < actions_.size() && actions_[next_].due_us <= now_) {
    // Moved on first, so that an action that pumps again cannot run twice.
    const ScriptAction& a = actions_[next_++];
    last_action_us_ = now_;
    perform_(a);
    ran = true;
  }
  return ran;
}

void HeadlessBackend::pump() {
  if (++pumps_ >= spin_pumps) {
    pumps_ = 0;
    move_clock(now_ + tick_us);
    if (!tick_sink_ && script_done() && now_ > last_action_us_ + idle_limit_us) end_of_script();
  }
  run_due();
}

void HeadlessBackend::wait(std::uint64_t until_us) {
  reads_ = 0;
  pumps_ = 0;
  if (run_due()) return;
  if (!script_done()) {
    std::uint64_t due = actions_[next_].due_us;
    if (until_us < due) {
      move_clock(until_us);
      return;
    }
    move_clock(due);
    run_due();
    return;
  }
  if (!tick_sink_ && until_us > last_action_us_ + idle_limit_us) end_of_script();
  move_clock(until_us);
}

int HeadlessBackend::message_box(const char* caption, const char* text, unsigned /*flags*/) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return IDOK;
}

void HeadlessBackend::end_of_script() {
  // The program ends here, as a signal ends the sdl backend: no destructor
  // runs, since the saver's would call the platform after its shutdown.
  std::fputs("orvale: input script ended\n", stderr);
  shutdown();
  std::fflush(nullptr);
  std::_Exit(75);
}

std::unique_ptr<Backend> make_headless_backend(const char* script_path) {
  std::vector<ScriptAction> actions;
  if (script_path && *script_path) {
    std::string text;
    // O_NONBLOCK: a FIFO without a writer must not hold up the open; only
    // a regular file is a script.
    int fd = ::open(script_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd);
      std::fprintf(stderr, "orvale: the input script %s is not a regular file\n", script_path);
      std::exit(2);
    }
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!f) {
      std::fprintf(stderr, "orvale: cannot read the input script %s: %s\n", script_path,
                   std::strerror(errno));
      if (fd >= 0) ::close(fd);
      std::exit(2);
    }
    char chunk[4096];
    std::size_t n;
    constexpr std::size_t max_script = 16u << 20;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() <= max_script)
      text.append(chunk, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || text.size() > max_script) {
      std::fprintf(stderr, "orvale: cannot read the input script %s: %s\n", script_path,
                   failed ? "read error" : "larger than 16 MiB");
      std::exit(2);
    }
    ScriptError error;
    if (!parse_script(text, &actions, &error)) {
      std::fprintf(stderr, "orvale: script line %d: %s\n", error.line, error.reason.c_str());
      std::exit(2);
    }
  }
  return std::make_unique<HeadlessBackend>(std::move(actions));
}

std::unique_ptr<Backend> make_fallback_backend() { return make_headless_backend(nullptr); }

}  // namespace plat
