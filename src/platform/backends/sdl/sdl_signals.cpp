// The watcher of the signals that end the program.
#include "platform/backends/sdl/sdl_signals.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace plat {

namespace {
// How long a termination request may wait for the drawing thread (stuck in
// a message box, say) before the watcher ends the program itself.
constexpr long termination_grace_s = 2;
}  // namespace

void SignalWatcher::block() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGTERM);
  sigaddset(&set_, SIGINT);
  // The terminal or the session going away asks the same.
  sigaddset(&set_, SIGHUP);
  blocked_ = pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0;
}

void SignalWatcher::unblock() {
  if (blocked_ && !thread_.joinable()) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  blocked_ = false;
}

bool SignalWatcher::start(Uint32 wake_event) {
  if (!blocked_) return false;
  wake_event_ = wake_event;
  thread_ = std::thread([this] { run(); });
  return true;
}

void SignalWatcher::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
}

void SignalWatcher::run() {
  int sig = 0;
  if (sigwait(&set_, &sig) != 0 || stopping_) return;
  requested_ = true;
  SDL_Event event{};
  event.type = wake_event_;
  SDL_PushEvent(&event);
  timespec grace{termination_grace_s, 0};
  if (sigtimedwait(&set_, nullptr, &grace) >= 0 && stopping_) return;
  if (stopping_) return;
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace plat
