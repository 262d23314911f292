// The user-interface calls the input layer is written against: asynchronous
// key state, pointer position, moves and confinement, coordinate conversion
// between the screen and a window's client area, and the screen's size. All
// positions are pixels of the game's screen.
#pragma once

#include <cstdint>

#include "framework/app/events.h"
#include "framework/app/forms.h"

namespace platform {

using POINT = Point;
using RECT = Rect;

// The key-state word of a virtual key: bit 15 while it is down, bit 0 when it
// was pressed since the previous query of that key. 0 for codes outside 0-255
// and when there is no machine to ask.
// Inline, a call of its own being most of the cost: a key scan asks 251 times
// per pass, and only the first asks the machine (through GatherAndQueryKey).
uint16_t GatherAndQueryKey(int32_t vk);
[[gnu::always_inline]] inline uint16_t GetAsyncKeyState(int32_t vk) {
    if (vk < 0 || vk > 255) return 0;
    EventHub& events = Events();
    return events.WouldGather(vk) ? GatherAndQueryKey(vk) : events.QueryKey(vk);
}

// A key scan: GetAsyncKeyState of first, first + 1, ... last (within 0-255)
// in turn, up to the first key that is down and that skip(vk) does not
// refuse; that key, or -1 when none is. Runs of eight keys that are up are
// asked at once, which is most of a pass.
template <class Skip>
int32_t FirstKeyDown(int32_t first, int32_t last, Skip skip) {
    first = first < 0 ? 0 : first;
    last = last > 255 ? 255 : last;
    EventHub& events = Events();
    for (int32_t vk = first; vk <= last;) {
        if (vk + 8 <= last + 1 && events.QueryEightUp(vk)) {
            vk += 8;
            continue;
        }
        if ((GetAsyncKeyState(vk) & 0x8000) && !skip(vk)) return vk;
        ++vk;
    }
    return -1;
}

// Each returns false when it cannot do its work (no machine, a null argument
// or window). Then the pointer, its confinement and the point are left as they
// were, except that a failed GetCursorPos reports (0, 0).
bool GetCursorPos(POINT* p);
bool SetCursorPos(int32_t x, int32_t y);
// Confines the pointer to r (right and bottom exclusive); nullptr releases it.
bool ClipCursor(const RECT* r);
bool ScreenToClient(HWND window, POINT* p);
bool ClientToScreen(HWND window, POINT* p);

// The screen's device context and its capabilities. There is one screen and
// only its context is offered: GetDC of a window gives none. GetDeviceCaps of
// no context, of an index it does not know, or with no machine, is 0.
struct ScreenDC {};
using HDC = const ScreenDC*;
constexpr int32_t HORZRES = 8;
constexpr int32_t VERTRES = 10;
HDC GetDC(HWND window);
int32_t ReleaseDC(HWND window, HDC dc);
int32_t GetDeviceCaps(HDC dc, int32_t index);

}  // namespace platform
