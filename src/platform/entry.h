// The program's entry point, which the host calls with the entry arguments
// of the old platform.
#pragma once

#include "platform/types.h"

int WinMain(plat::Hinstance instance, plat::Hinstance prev_instance, const char* cmd_line, int cmd_show);
