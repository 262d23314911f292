/*
 * Lays out the four pads, tells which one a point falls in, and shows a pad lit while its tone
 * sounds. DrawBoard paints each pad through its own palette entry; lighting it later repaints
 * nothing, since ShowColour only rewrites that entry and updates the display. PlayCue and
 * EchoPress both take that path, and both put the dim colour back before returning.
 */
#include "game/pads.h"

#include "framework/app/winapi.h"
#include "input/winmouse2.h"
#include "tones/tones.h"
#include "unit1/Form1.h"
#include "unit1/Unit1.h"
#include "unit1/UseCursor.h"
#include "unit1/clock.h"

namespace Unit1 {

const std::array<Pad, 4> kPads = {{
    {{170, 50}, {320, 200}, {181, 51}, 45, {0, 0, 160}, {0, 0, 255}},
    {{320, 50}, {470, 200}, {331, 51}, 48, {0, 160, 0}, {0, 255, 0}},
    {{170, 200}, {320, 350}, {181, 201}, 50, {0, 160, 160}, {0, 255, 255}},
    {{320, 200}, {470, 350}, {331, 201}, 52, {160, 0, 160}, {255, 0, 255}},
}};

namespace {

constexpr int32_t kLitMs = 150;
constexpr uint32_t kToneLeadMs = 30;

void ShowColour(const Pad& pad, platform::Rgb c) {
    unit.Pgraph->SetPaletteEntry(pad.index, c.r, c.g, c.b);
    Form1->DXDraw1->UpdatePalette();
    unit.Pgraph->ShowScreen();
}

}  // namespace

uint8_t PadAt(int32_t x, int32_t y) {
    for (uint8_t i = 0; i < kPads.size(); ++i)
        if (kPads[i].Hit(x, y)) return static_cast<uint8_t>(i + 1);
    return 0;
}

// The limits themselves count as on the board, so a point on an inner frame line, such as (320,
// 100), is neither off the board nor in a pad: PadAt gives 0 for it.
bool OffBoard(int32_t x, int32_t y) {
    return x < 170 || x > 470 || y < 50 || y > 350;
}

void DrawBoard() {
    Graph::TPgraph& g = *unit.Pgraph;
    g.DrawFrame(169, 49, 471, 351);
    for (const Pad& pad : kPads) {
        g.DrawFrame(pad.frameTopLeft.x, pad.frameTopLeft.y, pad.frameBottomRight.x,
                    pad.frameBottomRight.y);
        g.SetFill(0, g.PaletteColor(pad.index), 1);
        // The fill spreads until it meets the white entry's colour, so the frame has to be drawn
        // closed, in that colour, beforehand.
        g.FloodFillAt(pad.seed.x, pad.seed.y, g.PaletteColor(kWhiteEntry));
    }
}

void PlayCue(uint8_t pad) {
    if (pad < 1 || pad > 4) return;
    const Pad& p = kPads[pad - 1];
    ToneOn(p.index);
    platform::Sleep(kToneLeadMs);
    ShowColour(p, p.lit);
    WaitMs(kLitMs);
    TonesOff();
    ShowColour(p, p.dim);
}

void EchoPress(uint8_t pad) {
    if (pad < 1 || pad > 4) return;
    const Pad& p = kPads[pad - 1];
    ToneOn(p.index);
    platform::Sleep(kToneLeadMs);
    ShowColour(p, p.lit);
    UseCursor(p.index);
    NudgePointer();
    WaitMs(kLitMs);
    TonesOff();
    ShowColour(p, p.dim);
}

void NudgePointer() {
    int32_t buttons = 0, x = 0, y = 0;
    winmouse2::ReadMouse(buttons, x, y);
    // One pixel right and back leaves the pointer where it was read.
    winmouse2::MoveMouse(x + 1, y);
    winmouse2::MoveMouse(x, y);
}

}  // namespace Unit1
