// What SDL's keys mean to the platform.
#pragma once

#include <SDL2/SDL.h>

#include <cstdint>

namespace plat {

// The virtual-key code of a key, 0 for a key the platform does not know.
std::uint16_t vk_of(SDL_Keycode key);
// The character of a key press for which no text arrives: the control
// characters the old keyboard driver made; 0 for none.
char32_t control_char(SDL_Keycode key, std::uint16_t mod);
// Decodes one UTF-8 character at `*p` and moves past it; malformed bytes
// stand for themselves so that nothing typed is lost.
char32_t next_utf8(const char*& p);

}  // namespace plat
