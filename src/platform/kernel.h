// Kernel services: the settings store, the clock, the platform's version and
// resource figures, the environment, files and fault traps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

// The settings store. `file` names the store: "control.ini" is the file
// named by $ORVALE_INI, else $XDG_CONFIG_HOME/orvale/control.ini; any other
// name is a file of that name in the same directory. Section and key names
// match without regard to case; values come back trimmed of blanks (and of a
// pair of enclosing quotes), cut to `size` - 1 characters and NUL-terminated.
// get returns the number of characters copied; with a null key it lists the
// section's keys, each ended by a NUL, the list by another.
// A null key deletes the section, a null value deletes the key, a null
// section flushes the cache (the file is read afresh on every call, so there
// is nothing to flush). Writes keep every other line of the file byte for
// byte and replace the file whole through a rename; a new file is readable
// by its owner only. Lines end in LF, CR LF or a bare CR; a line written
// ends as the file's first line does. A file that cannot be read at all (not
// a regular file, unreadable, over 16 MiB) reads as empty; one that reads but
// is no settings file (a NUL byte, over 1 MiB) is read as it is. Neither is
// ever written, nor is a read-only one: the write then returns false and the
// file stays whole. Names and values that would break their line (a line
// end, "=" in a key, "]" in a section) are refused the same way.
int get_private_profile_string(const char* section, const char* key, const char* def, char* buffer, int size,
                               const char* file);
bool write_private_profile_string(const char* section, const char* key, const char* value, const char* file);
// After a write that returned false: the path of the file and why it could
// not be written, in words ("read-only file system"). False when the last
// write did not fail.
bool profile_write_failure(std::string* path, std::string* reason);
// False when the store exists but cannot be read at all, with its path and
// the reason in words; a store that is missing is readable (it holds
// nothing).
bool profile_readable(const char* file, std::string* path, std::string* reason);

// The run-time clock: 18.2 ticks a second since program start, counted from
// the backend's clock.
std::uint32_t clock_ticks();
constexpr double ticks_per_second = 18.2;

// Low byte major, high byte minor: 3.10 is 0x0A03.
std::uint32_t get_version();
// Free memory in bytes, at most 0xFFFFFFFF.
std::uint32_t get_free_space();
// A percentage, 0 to 100, for every GFSR_ kind: the share of the process's
// file descriptors still free.
int get_free_system_resources(int kind);

// A line for whoever runs the program (standard error).
void output_debug_string(const char* text);

// The environment: null when the variable is not set.
const char* get_env(const char* name);

// Files. Paths are the platform's own.
bool file_exists(const char* path);
bool file_rename(const char* from, const char* to);
bool file_delete(const char* path);  // a missing file is no error
// Appends to a private file: created readable and writable by its owner
// only, never through a symbolic link, and refused when the name holds
// anything but a regular file of ours. False unless all of it was written.
bool append_to_private_file(const char* path, const char* data, std::size_t length);
char path_separator();
// The user's own directory for this program's state: $XDG_STATE_HOME/orvale,
// else ~/.local/state/orvale. Made readable by its owner only when missing;
// empty when there is none to be had (no home, or the name holds something
// that is not a directory of ours).
std::string state_directory();
// The program's own file, as the system knows it; the length copied, 0 when
// it is not known or does not fit.
int get_module_file_name(std::uint32_t instance, char* buffer, int size);

// Fault traps: the handler runs once for a floating-point fault (SIGFPE) or
// a memory fault (SIGSEGV, SIGBUS), on a stack of its own; then the program
// ends at once with exit code 0 (_exit: a fault never returns into the
// faulting code, no destructors run, and the X server takes the window
// away). The handler runs inside the signal, where the heap, the windows and
// the display may be half changed: it may only call fault_append. A fault
// inside the handler ends the program at once. A null handler puts the
// default action back.
enum class Fault { arithmetic, memory };
using FaultHandler = void (*)(int signal_number);
void set_fault_handler(Fault fault, FaultHandler handler);
// Names the file a fault handler may append to; its directory is opened
// here, so that the handler needs neither the heap nor a path lookup from
// the current directory. The file itself may come and go meanwhile.
void set_fault_file(const char* path);
// Appends to the file named by set_fault_file, with the same care as
// append_to_private_file; safe inside a signal handler.
void fault_append(const char* data, std::size_t length);

}  // namespace plat
