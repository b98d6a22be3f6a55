// X events seen as they come off the connection, before SDL reads them:
// the extensions' events the backend follows, and the thinning of a flood
// of modifier key events, so that a key pressed after the flood is seen at
// once.
#pragma once

#include <SDL2/SDL.h>

union _XEvent;  // Xlib's XEvent, kept here without Xlib's headers

namespace plat {

// Calls `tap` with every event of `type` (an extension's, whose converter
// is in place by now) that comes on `display` (a ::Display*); the event
// reaches SDL only when the tap returns true. In place of SDL's own
// SDL_SYSWMEVENT, which makes SDL send itself a wake-up message for every
// X event that comes while it waits: that message is an X event too, and
// the two keep each other going for as long as the program waits.
using XEventTap = bool (*)(void* context, const _XEvent& event);
void x11_tap_events(void* display, int type, XEventTap tap, void* context);
// The tap of `context` is taken off again.
void x11_untap_events(void* context);

// From now on the X connection of the window cuts every unbroken run of
// presses and releases of one modifier key (Shift, Ctrl, Alt, Super and
// the like; never a lock key) that waits in its queue to the run's first
// and last event: the press it started with and the state it ends in are
// kept. SDL looks through the whole queue for every key release, which
// makes a long queue cost its square. Once for each connection; nothing
// for a window of another video driver.
void x11_thin_modifier_floods(SDL_Window* window);

}  // namespace plat
