#include "machines/sdl/x11_pointer_grab.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>

namespace platform::sdl {
namespace {

// XWayland names its outputs XWAYLAND0, XWAYLAND1 and so on (the XWAYLAND
// extension that says so came only with later versions).
bool OnXWayland(Display* d) {
    int opcode = 0, event = 0, error = 0;
    if (XQueryExtension(d, "XWAYLAND", &opcode, &event, &error)) return true;
    int n = 0;
    bool found = false;
    XRRMonitorInfo* monitors = XRRGetMonitors(d, DefaultRootWindow(d), True, &n);
    for (int i = 0; i < n && !found; ++i) {
        char* name = XGetAtomName(d, monitors[i].name);
        found = name && std::strncmp(name, "XWAYLAND", 8) == 0;
        if (name) XFree(name);
    }
    if (monitors) XRRFreeMonitors(monitors);
    return found;
}

}  // namespace

bool HidesCursorWhileHeld(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* d = info.info.x11.display;
    int event = 0, error = 0;
    return OnXWayland(d) && XFixesQueryExtension(d, &event, &error);
}

PointerGrab::PointerGrab(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return;
    // A Wayland compositor confines the pointer itself, to the region SDL's
    // mouse rectangle asks for (its pointer constraints).
    if (info.subsystem == SDL_SYSWM_WAYLAND) sdlWindow_ = window;
    if (info.subsystem != SDL_SYSWM_X11) return;
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
    xwayland_ = HidesCursorWhileHeld(window);
}

PointerGrab::~PointerGrab() {
    Hold(std::nullopt);
    if (!display_) return;
    auto* d = static_cast<Display*>(display_);
    if (area_) XDestroyWindow(d, area_);
    XFlush(d);
}

void PointerGrab::Notice(const SDL_Event& e) {
    // A window's change (focus, crossing, showing) is where SDL lets go.
    if (e.type == SDL_WINDOWEVENT) held_ = false;
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    switch (e.syswm.msg->msg.x11.event.type) {
        case EnterNotify:
        case LeaveNotify:
        case FocusIn:
        case FocusOut:
        case MapNotify:
        case UnmapNotify:
            held_ = false;
            break;
        default:
            break;
    }
}

void PointerGrab::Hold(std::optional<Rect> r) {
    if (sdlWindow_) {
        if (r && (r->right <= r->left || r->bottom <= r->top)) r.reset();
        // Set only when it changes: each setting makes the constraint anew.
        if (r == rect_) return;
        const SDL_Rect area =
            r ? SDL_Rect{r->left, r->top, r->right - r->left, r->bottom - r->top} : SDL_Rect{};
        SDL_SetWindowMouseRect(sdlWindow_, r ? &area : nullptr);
        rect_ = r;
        return;
    }
    if (!display_) return;
    auto* d = static_cast<Display*>(display_);
    if (!r || r->right <= r->left || r->bottom <= r->top) {
        if (!held_ && !mapped_) return;
        if (held_) XUngrabPointer(d, CurrentTime);
        // After the grab's end, so that the compositor's pointer comes back
        // where the X pointer is (XWayland's last hint of it).
        if (hidden_) XFixesShowCursor(d, window_);
        if (mapped_) XUnmapWindow(d, area_);
        held_ = mapped_ = hidden_ = false;
        rect_.reset();
        XSync(d, False);  // free before the call returns, whatever input comes next
        return;
    }
    // Held, the usual case on every poll: nothing to ask the server.
    if (held_ && mapped_ && rect_ == r) return;
    held_ = false;
    const unsigned width = unsigned(r->right - r->left), height = unsigned(r->bottom - r->top);
    if (!area_) {
        // Input-only and selecting no events: what happens over it goes on to
        // SDL's window, under SDL's cursor.
        area_ = XCreateWindow(d, window_, r->left, r->top, width, height, 0, 0, InputOnly,
                              CopyFromParent, 0, nullptr);
    } else if (rect_ != r) {
        // The server moves a confined pointer along with its window.
        XMoveResizeWindow(d, area_, r->left, r->top, width, height);
    }
    rect_ = r;
    if (!mapped_) {
        XMapWindow(d, area_);
        mapped_ = true;
    }
    if (!held_) {
        const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                              EnterWindowMask | LeaveWindowMask;
        // On the child: grabbing on SDL's window would move the pointer into
        // it as X sees it, and SDL lets go at every such crossing.
        held_ = XGrabPointer(d, area_, True, mask, GrabModeAsync, GrabModeAsync, area_, 0L,
                             CurrentTime) == GrabSuccess;
    }
    if (held_ && xwayland_ && !hidden_) {
        // A hidden cursor confined by a grab is what XWayland locks.
        XFixesHideCursor(d, window_);
        hidden_ = true;
    }
    XFlush(d);
}

}  // namespace platform::sdl
