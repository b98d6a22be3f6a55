// Seams between the parts of the platform itself; nothing outside
// src/platform includes this.
#pragma once

#include <vector>

#include "platform/types.h"

namespace plat::internal {

// Windows (user.cpp): the client area of a window in screen coordinates.
bool window_client_on_screen(Hwnd hwnd, Rect* out);
// The colour a window class erases with.
Hbrush window_background(Hwnd hwnd);
// The window itself for a top-level window, else the top-level window it
// sits in.
Hwnd top_level_of(Hwnd hwnd);
// The screen rectangles of the visible top-level windows in front of the
// top-level window of `hwnd`: what its drawing must not cover.
void windows_in_front(Hwnd hwnd, std::vector<Rect>* out);
void visible_top_levels(std::vector<Hwnd>* out);
const char* class_name_of(Hwnd hwnd);

// Keyboard (input.cpp): the key was held down as of the key messages taken
// from the queue.
bool key_held(std::uint16_t vk);

// Dialogs (dialog.cpp): a message box drawn by the dialog manager, modal over
// its owner; -1 when it cannot be drawn.
int drawn_message_box(Hwnd owner, const char* text, const char* caption, unsigned flags);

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

// The hosts (host_main.cpp, web_main.cpp), once the display and the backend
// are set: runs the program's WinMain on the command line, as the first
// instance or, while another copy holds the instance lock, as a later one;
// its exit code.
int run_program(const char* cmd_line);

}  // namespace plat::internal
