/*
 * Talks to the X server directly for the steps around the window's start that SDL does not cover:
 * scale, choice of monitor, full-screen state, mapping and errors. The scale and the pointer's
 * monitor are read over a short-lived connection opened and closed within the call, while the
 * calls that take a window work on SDL's own connection. The full-screen mark goes on before
 * MapWindow, and the request to the window manager follows once the window is mapped. The error
 * handlers are process-wide, and the one for X errors keeps the handler it replaced so as to pass
 * other errors on.
 */
#include "machines/sdl/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::sdl {

namespace {

// What TolerantErrorHandler hands other errors to; set in TolerateWindowManagerErrors, and null
// until then.
XErrorHandler previousHandler = nullptr;

int TolerantErrorHandler(Display* d, XErrorEvent* e) {
    // A window manager may leave our window unviewable for a while, or destroy
    // its frame or a window of its own between our request and the server's
    // answer: nothing the game did wrong, and nothing it can mend.
    const bool refusedFocus = e->error_code == BadMatch && e->request_code == X_SetInputFocus;
    const bool gone = e->error_code == BadWindow;
    if (refusedFocus || gone) {
        std::fprintf(stderr, "morvane: X error %d on request %d (window 0x%lx) passed over\n",
                     e->error_code, e->request_code, e->resourceid);
        // Xlib ignores the value; returning at all is what lets the process carry on.
        return 0;
    }
    return previousHandler ? previousHandler(d, e) : 0;
}

// Xlib ends the process itself if this handler returns, so it must go through a call that does
// not.
int LostConnection(Display*) {
    EndForLostConnection();
}

}  // namespace

void TolerateWindowManagerErrors() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    const XErrorHandler previous = XSetErrorHandler(TolerantErrorHandler);
    // On a second call XSetErrorHandler gives back our own handler; storing that would make it
    // call itself without end on the first error it does not tolerate.
    if (previous != TolerantErrorHandler) previousHandler = previous;
}

void EndForLostConnection() {
    static constexpr char kText[] =
        "morvane: the connection to the display was lost; the high scores are as last saved\n";
    // A direct write needs no stdio lock or buffer, which another thread may hold. The size less
    // one leaves out the closing NUL, and a failed write changes nothing, as the process ends
    // either way.
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
    _exit(1);
}

void EndOnLostConnection() {
    XSetIOErrorHandler(LostConnection);
}

double DesktopScale() {
    constexpr double kBaseDpi = 96, kLargest = 8;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return 1;
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        char* end = nullptr;
        const long n = std::strtol(gdk, &end, 10);
        // The whole text must be a number from 1 to 8: "2" gives 2, while "1.5" stops at the point
        // and "0" is out of range, so both fall through to Xft.dpi.
        if (end != gdk && *end == '\0' && n >= 1 && n <= long(kLargest)) return double(n);
    }
    // A connection of our own, as for the pointer's monitor: asked before any window.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    double scale = 1;
    if (const char* resources = XResourceManagerString(d)) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                const double dpi = std::strtod(value.addr, nullptr);
                // 144 gives 1.5. At 96 or below, above 768, or with text that is no number (strtod
                // gives 0), the scale stays 1, so windows are never shrunk.
                if (dpi > kBaseDpi && dpi <= kBaseDpi * kLargest) scale = dpi / kBaseDpi;
            }
            // The value found points into the database, so it is parsed before this frees it.
            XrmDestroyDatabase(db);
        }
    }
    XCloseDisplay(d);
    return scale;
}

bool MarkFullscreenBeforeMapping(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version from the structure to know its layout, so it must be filled in before
    // the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    Atom state[] = {XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False)};
    // Format 32 means an array of longs in Xlib, which Atom is, even where a long has 64 bits.
    // Replacing drops any state already listed on the window.
    XChangeProperty(d, info.info.x11.window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(state), 1);
    return true;
}

bool PointerMonitor(int& x, int& y, int& width, int& height) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return false;
    // A connection of our own: SDL's is reached only through a window, and
    // this is asked before there is one.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    Window r = 0, child = 0;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    bool found = false;
    // False when the pointer is on another screen of the display; found then stays false and the
    // caller's values are left untouched.
    if (XQueryPointer(d, root, &r, &child, &px, &py, &wx, &wy, &mask)) {
        int n = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &n);
        for (int i = 0; i < n; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            const bool holds = px >= m.x && px < m.x + m.width && py >= m.y && py < m.y + m.height;
            // With a 3840x1080 entry and a 1920x1080 one both holding the pointer, the second wins
            // in either order; of equal areas the first listed stays. The products are 64-bit so
            // that large sizes cannot overflow.
            if (!holds || (found && int64_t{m.width} * m.height >= int64_t{width} * height))
                continue;
            x = m.x, y = m.y, width = m.width, height = m.height;
            found = true;
        }
        if (monitors) XRRFreeMonitors(monitors);
    }
    XCloseDisplay(d);
    return found;
}

bool MapWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    const Window w = info.info.x11.window;
    for (int request = 0; request < 5; ++request) {
        XMapRaised(d, w);
        XFlush(d);
        // Each pass asks the server afresh and then sleeps 1 ms, so round trips come on top of the
        // 200 ms between requests.
        for (int ms = 0; ms < 200; ++ms) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return true;
            SDL_Delay(1);
        }
    }
    return false;
}

bool RequestFullscreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = info.info.x11.window;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // add
    e.xclient.data.l[1] = long(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 1;  // from an application
    // Sent to the root window with these masks, the message reaches the window manager, which
    // listens there, and not the window itself. True means only that it was sent.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(d);
    return true;
}

}  // namespace platform::sdl
