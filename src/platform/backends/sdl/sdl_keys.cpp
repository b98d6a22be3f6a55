// What SDL's keys mean to the platform: the virtual-key code of a key, the
// control character a key makes without text, and the characters of a text
// event.
#include "platform/backends/sdl/sdl_keys.h"

#include <cstring>
#include <string_view>

#include "platform/kernel/text.h"
#include "platform/types.h"

namespace plat {

std::uint16_t vk_of(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return std::uint16_t('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return std::uint16_t(key);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return std::uint16_t('1' + (key - SDLK_KP_1));
  if (key >= SDLK_F1 && key <= SDLK_F12) return std::uint16_t(VK_F1 + (key - SDLK_F1));
  switch (key) {
    case SDLK_KP_0:
      return '0';
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    case SDLK_PAUSE:
      return VK_PAUSE;
    case SDLK_CAPSLOCK:
      return VK_CAPITAL;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_END:
      return VK_END;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_INSERT:
      return VK_INSERT;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return VK_OEM_MINUS;
    case SDLK_EQUALS:
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
      return VK_OEM_PLUS;
    default:
      break;
  }
  // Any other key of the layout that stands for a character.
  if (!(key & SDLK_SCANCODE_MASK) && key >= ' ') return VK_OEM_OTHER;
  return 0;
}

// The character of a key press for which no text arrives: the control
// characters the old keyboard driver made.
char32_t control_char(SDL_Keycode key, std::uint16_t mod) {
  switch (key) {
    case SDLK_ESCAPE:
      return 0x1B;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return '\r';
    case SDLK_TAB:
      return '\t';
    case SDLK_BACKSPACE:
      return 0x08;
    default:
      break;
  }
  if ((mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z) return char32_t(key - SDLK_a + 1);
  return 0;
}

// Malformed bytes stand for themselves so that nothing typed is lost.
char32_t next_utf8(const char*& p) {
  char32_t c = 0;
  std::size_t n = utf8_decode(std::string_view(p, std::strlen(p)), &c);
  if (n == 0) {
    c = static_cast<unsigned char>(*p);
    n = 1;
  }
  p += n;
  return c;
}

}  // namespace plat
