// Unit winmouse2: polled mouse and keyboard. Positions are the client pixels
// of one chosen window times two scale factors; a latch per mouse button keeps
// a press seen by one poll for the next ReadButtonPress.
#pragma once

#include <cstdint>
#include <span>

#include "framework/app/forms.h"
#include "machine_interface/system/virtual_keys.h"

namespace winmouse2 {

struct UnitState {
    platform::HWND MouseWindow = nullptr;  // none: screen coordinates
    int32_t MouseScaleX = 1;
    int32_t MouseScaleY = 1;
    int32_t MouseScreenWidth = 0;
    int32_t MouseScreenHeight = 0;
    uint16_t LeftButtonLatch = 0;
    uint16_t RightButtonLatch = 0;
    platform::Point LastPressPos;  // client pixels, not scaled
};

// One instance for the run; a test starts from a fresh one.
extern UnitState unit;

void SetMouseWindow(platform::HWND handle);
// buttons: 1 left, 2 right, as they are now.
void ReadMouse(int32_t& buttons, int32_t& x, int32_t& y);
// On an axis whose scale factor is 0 every position reads as 0, so no value
// names a place: the pointer keeps its present coordinate on that axis.
void MoveMouse(int32_t x, int32_t y);
// A screen dimension that reads as 0 is unknown: that axis keeps scale 1 and
// its confinement is not clamped to the screen.
void SetMouseArea(int32_t left, int32_t right, int32_t top, int32_t bottom);
// selector 0 counts presses of the left button, anything else the right.
void ReadButtonPress(int32_t selector, int32_t& buttons, int32_t& count, int32_t& x, int32_t& y);
bool AnyKeyDown();
// AnyKeyDown, where the keys named do not count.
bool AnyKeyDownBut(std::span<const int32_t> ignored);
// Pumps messages and sleeps 1 ms between scans until a key (5-255) is down;
// 0 once the application has a close request its handler must act on, or
// is leaving.
int32_t WaitKey();
// WaitKey, where the keys named do not count: a prompt that ignores the
// modifiers takes Shift+Y, which WaitKey reports as Shift (the lower code).
int32_t WaitKeyBut(std::span<const int32_t> ignored);

// Shift, Ctrl, Alt, the Windows keys and their left and right codes: held
// alone they begin a chord (Alt+F4 among them) or a capital, not an answer.
inline constexpr int32_t kModifierKeys[] = {
    platform::VK_SHIFT,    platform::VK_CONTROL, platform::VK_MENU,   platform::VK_LWIN,
    platform::VK_RWIN,     platform::VK_LSHIFT,  platform::VK_RSHIFT, platform::VK_LCONTROL,
    platform::VK_RCONTROL, platform::VK_LMENU,   platform::VK_RMENU};

// The unit's finalization: lets the pointer go. Called once at program end.
void Finalize();

}  // namespace winmouse2
