// Set-up of the saver window tests: a saver window made from a command line
// and the settings file, and the program-wide saver values put back after.
#pragma once

#include <memory>

#include "../app/app_fixture.h"
#include "platform/kernel.h"
#include "saver/savewin.h"

namespace saver_test {

class SaverTest : public app_test::AppTest {
 protected:
  void TearDown() override {
    close();
    delete screen.palette;
    screen.palette = nullptr;
    dev_mode = tracing = hide_mouse = modal_input = t_done = 0;
    run_count = 0;
    ::unsetenv("KR");
    AppTest::TearDown();
  }

  // The saver window as saving mode makes it. The fault traps it installs are
  // taken back at once, so that a test that crashes does not end "cleanly".
  SaveWin& start(const char* cmd) {
    app.cmd_line = cmd;
    win = std::make_unique<SaveWin>();
    plat::set_fault_handler(plat::Fault::arithmetic, nullptr);
    plat::set_fault_handler(plat::Fault::memory, nullptr);
    return *win;
  }

  // Destroys the window, if it is still there, and the object.
  void close() {
    if (!win) return;
    if (plat::is_window(win->hwnd)) win->destroy();
    win.reset();
    app_test::drain_queue();
  }

  // The saver has been woken: its window is gone.
  bool closed() const { return !plat::is_window(win->hwnd); }

  std::unique_ptr<SaveWin> win;
};

}  // namespace saver_test
