// The text side of the settings store, shared by every store that keeps the
// settings as ini text: reading a key and changing the text the way the old
// profile calls did (kernel.h tells the rules).
#pragma once

#include <string>
#include <string_view>

namespace plat {

// A read of `text`; null `text` stands for a store that is missing or
// cannot be read, so the default (or an empty key list) comes back.
int profile_read(const std::string* text, const char* section, const char* key, const char* def, char* buffer,
                 int size);

// False for names or a value that would break the line they go into.
bool profile_write_fits(const char* section, const char* key, const char* value);

// Applies a write that fits: a null key deletes the section, a null value
// the key. Every other line stays as it was. True when the text changed.
bool profile_apply(std::string* text, const char* section, const char* key, const char* value);

}  // namespace plat
