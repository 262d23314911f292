// The four pads: their places, colours, notes and cursors, the board, and the
// two ways a pad is shown lit (played back, and pressed by the player).
#pragma once

#include <array>
#include <cstdint>

#include "machine_interface/system/system.h"

namespace Unit1 {

struct Pad {
    platform::Point frameTopLeft, frameBottomRight;
    platform::Point seed;  // flood fill start, inside the frame
    uint8_t index;         // palette entry = MIDI note = cursor number
    platform::Rgb dim, lit;
    // The hit area excludes the frame lines on every side.
    bool Hit(int32_t x, int32_t y) const {
        return frameTopLeft.x < x && x < frameBottomRight.x && frameTopLeft.y < y &&
               y < frameBottomRight.y;
    }
};

// Pads 1 to 4 (top left, top right, bottom left, bottom right) at [0] to [3].
extern const std::array<Pad, 4> kPads;

inline constexpr uint8_t kBlackEntry = 60;
inline constexpr uint8_t kWhiteEntry = 64;

// The pad number 1 to 4 whose hit area holds (x, y), or 0.
uint8_t PadAt(int32_t x, int32_t y);
// Outside the board's outer frame lines.
bool OffBoard(int32_t x, int32_t y);

void DrawBoard();
void PlayCue(uint8_t pad);
void EchoPress(uint8_t pad);
void NudgePointer();

}  // namespace Unit1
