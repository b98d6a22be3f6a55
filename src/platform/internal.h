// Seams between the parts of the platform itself; nothing outside
// src/platform includes this.
#pragma once

#include "platform/types.h"

namespace plat::internal {

// Windows (user.cpp): the client area of a window in screen coordinates.
bool window_client_on_screen(Hwnd hwnd, Rect* out);
// The colour a window class erases with.
Hbrush window_background(Hwnd hwnd);

// Drawing (gdi.cpp): a context on a window's client area, for painting.
Hdc open_window_dc(Hwnd hwnd);
void close_window_dc(Hdc hdc);

// Per-user locks (locks.cpp), held in files of $XDG_RUNTIME_DIR when it is ours
// and nobody else may write into it (else of a private directory under /tmp)
// and released by the kernel when the process dies.
// hold_lock returns a token for release_lock, or -1 when another process
// holds the lock.
int hold_lock(const char* name);
void release_lock(int token);
bool lock_held_elsewhere(const char* name);
// Narrows every lock to copies that give the same scope: under xscreensaver
// the locks hold per target window, not per user. Empty: per user.
void set_lock_scope(const char* scope);

}  // namespace plat::internal
