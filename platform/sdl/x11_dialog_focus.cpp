#include "platform/sdl/x11_dialog_focus.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <vector>

namespace platform::sdl {
namespace {

Display* watcher = nullptr;
XErrorHandler previous = nullptr;

// The box may go between our look and our request; errors on our own
// connection are expected, everybody else's go where they went before.
int OnXError(Display* d, XErrorEvent* e) {
    if (d == watcher) return 0;
    return previous ? previous(d, e) : 0;
}

bool Named(Display* d, Window w, const std::string& title) {
    // SDL names its box in UTF-8, which XFetchName does not return.
    XTextProperty name{};
    if (!XGetWMName(d, w, &name) || !name.value) return false;
    const bool same = title == std::string(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return same;
}

// A viewable window named title among the top-level windows (and one level
// below, where a window manager puts its frames).
Window FindBox(Display* d, Window parent, const std::string& title) {
    std::vector<std::pair<Window, int>> stack{{DefaultRootWindow(d), 0}};
    while (!stack.empty()) {
        const auto [w, depth] = stack.back();
        stack.pop_back();
        if (depth > 0 && w != parent && Named(d, w, title)) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
        }
        if (depth >= 2) continue;
        Window root, up, *children = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, w, &root, &up, &children, &n)) {
            for (unsigned int i = 0; i < n; ++i) stack.push_back({children[i], depth + 1});
            if (children) XFree(children);
        }
    }
    return 0;
}

}  // namespace

DialogFocus::DialogFocus(SDL_Window* parent, const std::string& title) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    const char* name = nullptr;  // the display SDL opened, named by DISPLAY
    Window parentWindow = 0;
    if (parent) {
        if (!SDL_GetWindowWMInfo(parent, &info) || info.subsystem != SDL_SYSWM_X11) return;
        name = XDisplayString(info.info.x11.display);
        parentWindow = info.info.x11.window;
    } else if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) {
        return;
    }
    watcher = XOpenDisplay(name);
    if (!watcher) return;
    previous = XSetErrorHandler(OnXError);
    thread_ = std::thread(&DialogFocus::Run, this, parentWindow, title);
}

DialogFocus::~DialogFocus() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    XCloseDisplay(watcher);
    watcher = nullptr;
    XSetErrorHandler(previous);
}

void DialogFocus::Run(unsigned long parent, std::string title) {
    Display* d = watcher;
    while (!stop_) {
        if (const Window box = FindBox(d, parent, title)) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            // A window manager may have focused it already; leave it be then.
            if (focus != box) XSetInputFocus(d, box, RevertToParent, CurrentTime);
            XSync(d, False);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace platform::sdl
