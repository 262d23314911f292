// Full screen the way a window manager reads it when the window first maps,
// without SDL's own switch, which waits about 100 ms for a manager's answer
// on every start, with or without a manager.
#pragma once

struct SDL_Window;

namespace platform::sdl {

// Marks the unmapped window as full screen (_NET_WM_STATE_FULLSCREEN). False
// when the window is not on X11.
bool MarkFullscreenBeforeMapping(SDL_Window* window);

}  // namespace platform::sdl
