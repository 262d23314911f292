/*
 * Writes the full-screen state into an X11 window's properties ahead of mapping, for a window
 * manager to find then.
 */
#include "platform/sdl/x11_fullscreen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::sdl {

bool MarkFullscreenBeforeMapping(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    Atom state[] = {XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False)};
    // PropModeReplace drops states set earlier. Format 32 makes Xlib read an array of longs, which
    // Atom fits.
    XChangeProperty(d, info.info.x11.window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(state), 1);
    return true;
}

}  // namespace platform::sdl
