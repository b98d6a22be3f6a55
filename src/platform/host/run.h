// What both hosts (the desktop's main and the page's) do once the display
// and the backend are set.
#pragma once

namespace plat::internal {

// Runs the program's WinMain on the command line, as the first instance or,
// while another copy holds the instance lock, as a later one; its exit code.
int run_program(const char* cmd_line);

}  // namespace plat::internal
