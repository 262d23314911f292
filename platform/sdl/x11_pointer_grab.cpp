#include "platform/sdl/x11_pointer_grab.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace platform::sdl {

PointerGrab::PointerGrab(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
}

PointerGrab::~PointerGrab() {
    if (!display_) return;
    Hold(std::nullopt);
    auto* d = static_cast<Display*>(display_);
    if (area_) XDestroyWindow(d, area_);
    XFlush(d);
}

void PointerGrab::Notice(const SDL_Event& e) {
    // SDL takes a second at most to act on a change of focus.
    constexpr uint64_t kDoubtMs = 1000;
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST))
        held_ = false;
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type == FocusIn || x.type == FocusOut) doubtfulUntilMs_ = SDL_GetTicks64() + kDoubtMs;
}

void PointerGrab::Hold(std::optional<Rect> r) {
    if (!display_) return;
    auto* d = static_cast<Display*>(display_);
    if (!r || r->right <= r->left || r->bottom <= r->top) {
        if (!held_ && !mapped_) return;
        if (held_) XUngrabPointer(d, CurrentTime);
        if (mapped_) XUnmapWindow(d, area_);
        held_ = mapped_ = false;
        rect_.reset();
        XSync(d, False);  // free before the call returns, whatever input comes next
        return;
    }
    if (held_ && mapped_ && rect_ == r) {
        // Held and beyond doubt, the usual case on every poll: no clock read.
        if (doubtfulUntilMs_ == 0) return;
        if (SDL_GetTicks64() >= doubtfulUntilMs_) {
            doubtfulUntilMs_ = 0;
            return;
        }
    }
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
        held_ = XGrabPointer(d, window_, True, mask, GrabModeAsync, GrabModeAsync, area_, 0L,
                             CurrentTime) == GrabSuccess;
    }
    XFlush(d);
}

}  // namespace platform::sdl
