/*
 * Answers polls of pointer, buttons and keys from the platform's cursor and key-state calls,
 * keeping what must last between calls in the one unit. SetMouseArea confines the pointer and
 * derives the scale factors that the position calls then use. Reading a button uses up its
 * pressed-since-last-read bit, so reads outside ReadButtonPress OR the word into a latch, which
 * ReadButtonPress merges with a fresh read and clears. The key tests and waits fill the latches
 * before they scan.
 */
#include "input/winmouse2.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/app/application.h"
#include "framework/app/pointer.h"
#include "framework/app/winapi.h"
#include "machine_interface/system/virtual_keys.h"

namespace winmouse2 {

using namespace platform;

UnitState unit;

namespace {

// Codes 1, 2 and 4 are the left, right and middle buttons, so those never count as keys.
constexpr int32_t kFirstScanned = 5;
constexpr int32_t kLastScanned = 255;

bool Down(uint16_t word) {
    return (word & 0xFF00) != 0;
}
uint16_t PressBits(uint16_t word) {
    return word & 0x00FF;
}

// Products wrap in 32 bits, as the game's arithmetic did.
int32_t Times(int32_t a, int32_t b) {
    // Multiplied unsigned because signed overflow is undefined: 65536 times 65536 gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// Nearest integer, ties to even (the default rounding mode), kept in range.
int32_t Nearest(double v) {
    const double r = std::nearbyint(v);
    // Written negated so that NaN, which fails the comparison, lands here too.
    if (!(r >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

POINT ClientPointer() {
    POINT p;
    GetCursorPos(&p);
    if (unit.MouseWindow) ScreenToClient(unit.MouseWindow, &p);
    return p;
}

void LatchButtons() {
    unit.LeftButtonLatch |= GetAsyncKeyState(platform::VK_LBUTTON);
    unit.RightButtonLatch |= GetAsyncKeyState(platform::VK_RBUTTON);
}

bool ScanKeys(int32_t& found, std::span<const int32_t> ignored = {}) {
    const int32_t vk = FirstKeyDown(kFirstScanned, kLastScanned, [ignored](int32_t k) {
        return std::find(ignored.begin(), ignored.end(), k) != ignored.end();
    });
    if (vk < 0) return false;
    found = vk;
    return true;
}

}  // namespace

void SetMouseWindow(HWND handle) {
    unit.MouseWindow = handle;
}

void ReadMouse(int32_t& buttons, int32_t& x, int32_t& y) {
    const POINT p = ClientPointer();
    x = Times(p.x, unit.MouseScaleX);
    y = Times(p.y, unit.MouseScaleY);
    const uint16_t l = GetAsyncKeyState(platform::VK_LBUTTON);
    const uint16_t r = GetAsyncKeyState(platform::VK_RBUTTON);
    buttons = (Down(l) ? 1 : 0) | (Down(r) ? 2 : 0);
    unit.LeftButtonLatch |= l;
    unit.RightButtonLatch |= r;
}

void MoveMouse(int32_t x, int32_t y) {
    POINT p{x, y};
    if (unit.MouseWindow) ClientToScreen(unit.MouseWindow, &p);
    POINT now;
    // Only an axis of scale 0 uses now, in place of a division by zero.
    if (unit.MouseScaleX == 0 || unit.MouseScaleY == 0) GetCursorPos(&now);
    const int32_t sx =
        unit.MouseScaleX == 0 ? now.x : Nearest(static_cast<double>(p.x) / unit.MouseScaleX);
    const int32_t sy =
        unit.MouseScaleY == 0 ? now.y : Nearest(static_cast<double>(p.y) / unit.MouseScaleY);
    SetCursorPos(sx, sy);
}

void SetMouseArea(int32_t left, int32_t right, int32_t top, int32_t bottom) {
    const HDC dc = GetDC(nullptr);
    unit.MouseScreenWidth = GetDeviceCaps(dc, HORZRES);
    unit.MouseScreenHeight = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(nullptr, dc);

    const RECT asGiven{left, top, right, bottom};
    ClipCursor(&asGiven);

    const int32_t w = unit.MouseScreenWidth;
    const int32_t h = unit.MouseScreenHeight;
    const double extentX = static_cast<double>(right) - left;
    const double extentY = static_cast<double>(bottom) - top;
    // An extent of 1280 on a 640-pixel screen gives 2; 300 gives 0.47, which rounds to 0, so that
    // axis then reads 0.
    unit.MouseScaleX = w == 0 ? 1 : Nearest(extentX / w);
    unit.MouseScaleY = h == 0 ? 1 : Nearest(extentY / h);

    RECT clamped = asGiven;
    if (w != 0) {
        clamped.left = std::max(0, left);
        clamped.right = std::min(w, right);
    }
    if (h != 0) {
        clamped.top = std::max(0, top);
        clamped.bottom = std::min(h, bottom);
    }
    ClipCursor(&clamped);
}

void ReadButtonPress(int32_t selector, int32_t& buttons, int32_t& count, int32_t& x, int32_t& y) {
    const uint16_t l = GetAsyncKeyState(platform::VK_LBUTTON);
    const uint16_t r = GetAsyncKeyState(platform::VK_RBUTTON);
    buttons = (Down(l) || Down(unit.LeftButtonLatch) ? 1 : 0) |
              (Down(r) || Down(unit.RightButtonLatch) ? 2 : 0);
    // The bits are ORed, not added: a 1 in both the fresh word and the latch still gives 1.
    count = selector == 0 ? PressBits(l) | PressBits(unit.LeftButtonLatch)
                          : PressBits(r) | PressBits(unit.RightButtonLatch);
    // This is the pointer's place at this poll, not at the press itself. With no press the
    // previous place is returned again, under the present scale.
    if (count != 0) unit.LastPressPos = ClientPointer();
    x = Times(unit.LastPressPos.x, unit.MouseScaleX);
    y = Times(unit.LastPressPos.y, unit.MouseScaleY);
    // Both latches are emptied whichever button selector names, so a latched press of the other is
    // not counted later.
    unit.LeftButtonLatch = 0;
    unit.RightButtonLatch = 0;
}

bool AnyKeyDown() {
    return AnyKeyDownBut({});
}

bool AnyKeyDownBut(std::span<const int32_t> ignored) {
    LatchButtons();
    int32_t vk = 0;
    return ScanKeys(vk, ignored);
}

int32_t WaitKey() {
    return WaitKeyBut({});
}

int32_t WaitKeyBut(std::span<const int32_t> ignored) {
    LatchButtons();
    for (;;) {
        if (Application) Application->ProcessMessages();
        // Tested before the scan, so a close request wins over a key already down. Without an
        // Application only a key ends the wait.
        if (Application && (Application->CloseRequested || Application->Terminated)) return 0;
        Sleep(1);
        int32_t vk = 0;
        if (ScanKeys(vk, ignored)) return vk;
    }
}

void Finalize() {
    ClipCursor(nullptr);
}

}  // namespace winmouse2
