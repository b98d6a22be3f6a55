// Text as the platform handles it: names matched without regard to case, and
// UTF-8, decoded in one place; each caller chooses what a malformed byte means.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// Class, template, resource, section and key names: ASCII letters match
// without regard to case, every other byte only itself. Null matches nothing.
bool same_name(std::string_view a, std::string_view b);
bool same_name(const char* a, const char* b);

// One code point at the start of `s`: its length in bytes, or 0 when the
// bytes there are no well-formed UTF-8 (cut short, overlong, a surrogate,
// beyond U+10FFFF, a stray continuation byte).
std::size_t utf8_decode(std::string_view s, char32_t* out);
// Appends the UTF-8 form of `c`.
void utf8_append(char32_t c, std::string& out);
// A byte inside a character, never at its start.
constexpr bool utf8_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace plat
