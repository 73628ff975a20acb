// What the window layer's sources share: the records behind the opaque
// handles and the look-up of a window by its SDL id.
#pragma once

#include <SDL.h>

namespace platform {
struct Window {
  SDL_Window* sdl = nullptr;
  unsigned id = 0;  // SDL window id, names the window in events
  bool fullScreen = false;
  bool minimiseBox = true, maximiseBox = true;
};
struct GLContext {
  SDL_GLContext sdl = nullptr;
};

// Whether the video subsystem is up (never starts it).
bool VideoIsUp();
// The open window with that SDL id, or null.
Window* WindowFromSdlId(unsigned id);
}  // namespace platform
