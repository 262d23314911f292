// The Windows virtual-key codes: how the machines report keys and buttons,
// and what the key-state words above them are indexed by. Letters and digits
// of the main keyboard are their upper-case characters ('A', '7').
#pragma once

namespace platform {

// Buttons.
inline constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04;
inline constexpr int VK_XBUTTON1 = 0x05, VK_XBUTTON2 = 0x06;

// Editing and named keys.
inline constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
inline constexpr int VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E;
inline constexpr int VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D;

// The keypad.
inline constexpr int VK_NUMPAD0 = 0x60, VK_NUMPAD1 = 0x61;
inline constexpr int VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F, VK_NUMLOCK = 0x90;

// Function keys: F1 to F12, then F13 to F24.
inline constexpr int VK_F1 = 0x70, VK_F4 = 0x73, VK_F13 = 0x7C;
inline constexpr int VK_SCROLL = 0x91;

// Left and right modifiers.
inline constexpr int VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4, VK_RMENU = 0xA5;

// Punctuation of a US layout's places.
inline constexpr int VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD;
inline constexpr int VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB;
inline constexpr int VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;

}  // namespace platform
