// The entry point and the choice of the run mode.
#include <memory>

#include "app/app.h"
#include "dialogs/dialogs.h"
#include "app/mainwin.h"
#include "lib/string.h"
#include "platform/entry.h"
#include "platform/user.h"
#include "res/resources.h"
#include "saver/savewin.h"

void App::run() {
  if (prev_instance != 0) return;
  // A saver of any kind that follows the convention holds the screen: no mode
  // starts beside it, not even the configuration.
  if (plat::find_window(saver_class_name, nullptr) != 0) return;
  if (has_option(opt::preview)) return;
  if (has_option(opt::password)) {
    password_setup_dialog(plat::get_active_window());
    return;
  }
  bool saving = false;
  for (const char* option : opt::save) saving = saving || has_option(option) != nullptr;
  if (saving) {
    if (!settings_readable()) {
      app.exit_code = 1;
      return;
    }
    main_window = std::make_unique<SaveWin>();
    swin->set_top(swin->stay_on_top);
    message_loop();
  } else {
    setup_dialog(plat::get_active_window());
  }
  main_window.reset();
}

int WinMain(plat::Hinstance instance, plat::Hinstance prev_instance, const char* cmd_line, int cmd_show) {
  take_start_values();
  install_resources();
  create_block_list();
  app.init(instance, prev_instance, cmd_line, cmd_show);
  app.run();
  sweep_block_list();
  return app.exit_code;
}
