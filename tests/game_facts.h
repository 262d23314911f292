// What the game must show and do, stated once for the tests and never read
// from the code under test: the pads, the speeds, the fixed waits, the texts
// and where they stand.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>

#include "platform/system/system.h"

namespace facts {

struct Pad {
    int number;                 // 1 top left, 2 top right, 3 bottom left, 4 bottom right
    platform::Point topLeft, bottomRight;  // the frame's corners, on its lines
    uint8_t index;              // palette entry = MIDI note = cursor
    platform::Rgb dim, lit;
    platform::Point Centre() const { return {(topLeft.x + bottomRight.x) / 2, (topLeft.y + bottomRight.y) / 2}; }
};

inline constexpr std::array<Pad, 4> kPads = {{
    {1, {170, 50}, {320, 200}, 45, {0, 0, 160}, {0, 0, 255}},
    {2, {320, 50}, {470, 200}, 48, {0, 160, 0}, {0, 255, 0}},
    {3, {170, 200}, {320, 350}, 50, {0, 160, 160}, {0, 255, 255}},
    {4, {320, 200}, {470, 350}, 52, {160, 0, 160}, {255, 0, 255}},
}};
inline const Pad& PadNumber(int n) { return kPads[static_cast<size_t>(n - 1)]; }

// The board's outer frame, one pixel outside the pads'.
inline constexpr platform::Point kBoardTopLeft{169, 49}, kBoardBottomRight{471, 351};

struct Speed {
    int key;
    const char* name;
    int cueDelayMs;
    int answerLimitMs;
    const char* tag;
};
inline void PrintTo(const Speed& s, std::ostream* os) { *os << s.name; }
inline constexpr std::array<Speed, 3> kSpeeds = {{
    {'1', "slow", 250, 2200, " (S)"},
    {'2', "medium", 100, 1650, " (M)"},
    {'3', "fast", 10, 1100, " (F)"},
}};

// Palette entries the game sets, and the static colours its texts resolve to.
inline constexpr uint8_t kBlackEntry = 60, kWhiteEntry = 64;
inline constexpr uint8_t kStaticRed = 249, kStaticYellow = 251;

// The waits of a cue and of an echo, and of a press off the board.
inline constexpr int kToneLeadMs = 30, kLitMs = 150, kOffBoardWaitMs = 150;
inline constexpr int kFanfareStrikeMs = 250;
inline constexpr uint64_t kFrameUs = 1000000 / 60 + 1;  // one vertical blank at most

// Where the game writes: the start, loss and replay rows, and the two loss messages.
inline constexpr int kPromptRowY = 400;
inline constexpr int kWrongPadMessageX = 176, kTimeUpMessageX = 240;
// The pointer's confinement while the player answers, as the machine is asked it.
inline constexpr const char* kAnswerConfinement = "confine 8,8,624,464";

}  // namespace facts
