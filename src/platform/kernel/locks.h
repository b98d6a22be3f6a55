// Per-user locks: on the desktop held in files of $XDG_RUNTIME_DIR when it is
// ours and nobody else may write into it (else of a private directory under
// /tmp, else of the state directory), released by the kernel when the
// process dies; in the page's own store on the web.
#pragma once

namespace plat::internal {

// hold_lock returns a token for release_lock, or -1 when another process
// holds the lock.
int hold_lock(const char* name);
void release_lock(int token);
bool lock_held_elsewhere(const char* name);
// Narrows every lock to copies that give the same scope: under xscreensaver
// the locks hold per target window, not per user. Empty: per user.
void set_lock_scope(const char* scope);

}  // namespace plat::internal
