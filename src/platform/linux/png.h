// Snapshots of the emulated display as PNG files.
#pragma once

#include "platform/display/display.h"

namespace plat {

// An indexed PNG with the system palette on palette displays, RGB otherwise.
// The same screen always gives the same bytes. Replaces only a regular file,
// or makes a new one; anything else under the name is refused.
bool write_png(const Display& display, const char* path);

}  // namespace plat
