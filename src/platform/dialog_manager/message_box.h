// The message box the dialog manager draws, for the window manager's
// message_box call.
#pragma once

#include "platform/types.h"

namespace plat::internal {

// A message box drawn by the dialog manager, modal over its owner; -1 when it
// cannot be drawn.
int drawn_message_box(Hwnd owner, const char* text, const char* caption, unsigned flags);

}  // namespace plat::internal
