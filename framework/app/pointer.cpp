/*
 * Answers pointer, key and screen calls from the machine. They fetch it through TheMachine, so
 * that having none becomes a 0 or false result instead of an exception. The coordinate conversions
 * need no machine, as they only shift the point in place by the window's clientOrigin.
 */
#include "framework/app/pointer.h"

#include "framework/app/events.h"
#include "machine_interface/system/system.h"

namespace platform {

namespace {

// The machine, or nullptr when none is set up.
System* TheMachine() {
    try {
        return &Machine();
    } catch (const SystemError&) {
        return nullptr;
    }
}

const ScreenDC theScreen;

// Coordinates wrap as the 32-bit arithmetic underneath the game did.
int32_t Wrap(int64_t v) {
    // Callers add or subtract in 64 bits, where nothing overflows, and the result is cut to 32
    // here: 2147483647 + 1 comes out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace

// Does no range check of its own: the hub keeps the low eight bits, so 256 would read key 0.
// GetAsyncKeyState checks the range first.
uint16_t GatherAndQueryKey(int32_t vk) {
    if (!TheMachine()) return 0;
    return Events().QueryKey(vk);
}

bool GetCursorPos(POINT* p) {
    if (!p) return false;
    System* m = TheMachine();
    if (!m) {
        *p = {};
        return false;
    }
    *p = m->PointerPosition();
    return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
    System* m = TheMachine();
    if (!m) return false;
    m->WarpPointer({x, y});
    return true;
}

bool ClipCursor(const RECT* r) {
    System* m = TheMachine();
    if (!m) return false;
    if (r)
        m->ConfinePointer(*r);
    else
        m->ConfinePointer(std::nullopt);
    return true;
}

bool ScreenToClient(HWND window, POINT* p) {
    if (!window || !p) return false;
    p->x = Wrap(int64_t{p->x} - window->clientOrigin.x);
    p->y = Wrap(int64_t{p->y} - window->clientOrigin.y);
    return true;
}

bool ClientToScreen(HWND window, POINT* p) {
    if (!window || !p) return false;
    p->x = Wrap(int64_t{p->x} + window->clientOrigin.x);
    p->y = Wrap(int64_t{p->y} + window->clientOrigin.y);
    return true;
}

HDC GetDC(HWND window) {
    return window ? nullptr : &theScreen;
}

int32_t ReleaseDC(HWND, HDC dc) {
    // The context is recognised by its address, so only the pointer GetDC(nullptr) gives counts as
    // released.
    return dc == &theScreen ? 1 : 0;
}

int32_t GetDeviceCaps(HDC dc, int32_t index) {
    if (dc != &theScreen) return 0;
    System* m = TheMachine();
    if (!m) return 0;
    const Point size = m->ScreenSize();
    if (index == HORZRES) return size.x;
    if (index == VERTRES) return size.y;
    return 0;
}

}  // namespace platform
