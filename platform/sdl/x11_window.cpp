/*
 * Marks an SDL window full screen and maps it with direct Xlib calls on SDL's own connection. The
 * mark has to come before the mapping, when a window manager reads it.
 */
#include "platform/sdl/x11_window.h"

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
    XChangeProperty(d, info.info.x11.window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(state), 1);
    return true;
}

bool MapWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    const Window w = info.info.x11.window;
    // Five requests, each polled 200 times 1 ms apart: false comes after a second or more.
    for (int request = 0; request < 5; ++request) {
        XMapRaised(d, w);
        XFlush(d);
        for (int ms = 0; ms < 200; ++ms) {
            XWindowAttributes a{};
            // IsUnviewable passes too: the window is then mapped, though an ancestor is not.
            if (XGetWindowAttributes(d, w, &a) && a.map_state != IsUnmapped) return true;
            SDL_Delay(1);
        }
    }
    return false;
}

}  // namespace platform::sdl
