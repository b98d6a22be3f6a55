// Kernel services: the settings store, the clock, the platform's version and
// resource figures, the environment, files and fault traps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat {

// The settings store. `file` names the store ("control.ini"); where it lives
// is the platform's business. Names match without regard to case. A null
// key deletes the section, a null value deletes the key, a null section
// flushes the cache. Returns the number of characters copied.
int get_private_profile_string(const char* section, const char* key, const char* def, char* buffer,
                               int size, const char* file);
bool write_private_profile_string(const char* section, const char* key, const char* value,
                                  const char* file);

// The run-time clock: 18.2 ticks a second since program start.
std::uint32_t clock_ticks();
constexpr double ticks_per_second = 18.2;

// Low byte major, high byte minor: 3.10 is 0x0A03.
std::uint32_t get_version();
std::uint32_t get_free_space();
int get_free_system_resources(int kind);

// The environment: null when the variable is not set.
const char* get_env(const char* name);

// Files. Paths are the platform's own.
bool file_exists(const char* path);
bool file_rename(const char* from, const char* to);
bool file_delete(const char* path);  // a missing file is no error
// Appends to a private file: created readable and writable by its owner
// only, never through a symbolic link. False when nothing was written.
bool append_to_private_file(const char* path, const char* data, std::size_t length);
char path_separator();

// Fault traps: the handler runs once for a floating-point or memory fault;
// the program then ends with exit code 0, leaving the desktop as it was.
enum class Fault { arithmetic, memory };
using FaultHandler = void (*)(int signal_number);
void set_fault_handler(Fault fault, FaultHandler handler);

}  // namespace plat
