// The headless backend: no display, a virtual clock and input replayed from
// a script, so that the same options and script give the same run each time.
//
// The script's language is in headless_script.h.
//
// The clock stands still while the program computes and moves on when it
// waits: a wait runs to its end or to the next command's time, whichever is
// first, and commands that are due run in the program's next wait or pump.
// A program that reads the clock again and again without waiting sees it
// move on by one tick every `spin_reads` reads, so that loops that watch the
// clock still end (and end the same way every run). In the same way a loop
// that only polls the queue sees the clock move on every `spin_pumps` polls,
// so that scripted input reaches it.
// When the script is used up, a wait without end (or one that would pass ten
// minutes beyond the last command, so that a saver left animating ends too)
// ends the program: "orvale: input script ended" on standard error, exit
// code 75.
//
// A tick sink (set_tick_sink) sees every tick of the platform's 18.2 Hz
// clock that the clock reaches, in order, with the display as it stands at
// that moment: what a snapshot due at that time would show. A run with a
// sink ends when the sink ends it, not when the script is used up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/backend.h"
#include "platform/backends/headless/headless_script.h"
#include "platform/window_manager/input.h"

namespace plat {

class HeadlessBackend : public Backend {
 public:
  static constexpr std::uint64_t tick_us = 54'946;  // a little over 1/18.2 s
  static constexpr int spin_reads = 256;
  static constexpr int spin_pumps = 1 << 18;
  static constexpr std::uint64_t idle_limit_us = 600'000'000;  // 10 minutes

  // `perform` carries out each action; the default feeds input to the
  // platform, writes snapshots and sleeps.
  using Perform = std::function<void(const ScriptAction&)>;
  explicit HeadlessBackend(std::vector<ScriptAction> actions, Perform perform = {});

  std::uint64_t now_us() override;
  void pump() override;
  void wait(std::uint64_t until_us) override;
  void present() override {}
  int message_box(const char* caption, const char* text, unsigned flags) override;
  void shutdown() override {}
  bool headless() const override { return true; }

  bool script_done() const { return next_ >= actions_.size(); }

  // Called with tick 0 at once, then with each further tick number as the
  // clock gets there.
  using TickSink = std::function<void(std::uint32_t tick)>;
  void set_tick_sink(TickSink sink);

 private:
  bool run_due();
  void move_clock(std::uint64_t to_us);
  [[noreturn]] void end_of_script();

  std::vector<ScriptAction> actions_;
  Perform perform_;
  std::size_t next_ = 0;
  std::uint64_t now_ = 0;
  std::uint64_t last_action_us_ = 0;
  int reads_ = 0;
  int pumps_ = 0;
  TickSink tick_sink_;
  std::uint32_t next_tick_ = 0;
};

// The backend for a script file; null path or "" for none. A script that
// cannot be read or parsed ends the program with exit code 2 and the reason
// on standard error.
std::unique_ptr<Backend> make_headless_backend(const char* script_path);

// A headless run with no script to follow: nothing is shown and no input
// comes, but the clock is the real one, so the program paces itself as on a
// screen. SIGTERM, SIGINT, or `limit_us` of running end the program with
// exit code 0. Blocks those signals for good; make it before any thread.
std::unique_ptr<Backend> make_unscripted_backend(std::uint64_t limit_us);

}  // namespace plat
