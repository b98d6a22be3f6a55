// The signals that end the program (SIGTERM, SIGINT, SIGHUP), taken on a
// thread of their own so that a request to end wakes the drawing thread's
// wait at once: nothing async-signal-unsafe ever runs in a signal handler,
// and an idle saver keeps sleeping in its wait.
#pragma once

#include <SDL2/SDL.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace plat {

class SignalWatcher {
 public:
  // Must come before SDL starts threads of its own, so that they inherit
  // the mask and only the watcher ever takes these signals.
  void block();
  // Undoes block when the backend could not start.
  void unblock();
  // From now on a request to end pushes `wake_event` to SDL's queue; one not
  // taken within a grace period ends the program.
  bool start(Uint32 wake_event);
  // The signals stay blocked: the process ends next, and a late SIGTERM
  // must not turn a clean exit into a killed one.
  void stop();

  bool requested() const { return requested_; }
  const std::atomic<bool>* request_flag() const { return &requested_; }

 private:
  void run();

  sigset_t set_{};
  sigset_t old_{};
  bool blocked_ = false;
  Uint32 wake_event_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> requested_{false};
};

}  // namespace plat
