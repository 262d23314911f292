/*
 * Plays one game of repeating a growing sequence of pads, from the level the caller has set to a
 * loss or a win. PlayLevels adds a pad, plays the cues, then has TakePress check one answer at a
 * time, with AwaitPress doing the waiting. They share the unit state: slots 1 to Level of Sequence
 * hold the pads to repeat, slot 0 the pad just pressed. unit.Pgraph must exist beforehand.
 */
#include "game/level_loop.h"

#include <random>

#include "framework/app/application.h"
#include "framework/app/winapi.h"
#include "game/pads.h"
#include "input/winmouse2.h"
#include "tones/tones.h"
#include "unit1/Form1.h"
#include "unit1/NumText.h"
#include "unit1/Unit1.h"
#include "unit1/UseCursor.h"
#include "unit1/clock.h"

namespace Unit1 {

namespace {
constexpr int32_t kLeftButton = 1;
}  // namespace

// The limit runs from each call, so every awaited press gets the whole AnswerLimit. The press is
// looked at before the clock: one found in the pass where the limit runs out still counts.
bool AwaitPress(int32_t& x, int32_t& y) {
    unit.WaitStart = NowMs();
    int32_t buttons = 0, count = 0;
    for (;;) {
        platform::Sleep(1);
        CheckQuit();
        winmouse2::ReadButtonPress(0, buttons, count, x, y);
        // A left press alone counts; a button held through the limit does not.
        if (buttons == kLeftButton && count != 0) return true;
        if (Elapsed(unit.WaitStart) >= unit.AnswerLimit) return false;
    }
}

namespace {

constexpr uint8_t kLevelsToWin = 50;
constexpr int32_t kCaptionPauseMs = 750;
constexpr int32_t kOffBoardWaitMs = 150;
constexpr int32_t kFanfareStrikeMs = 250;
constexpr int32_t kCaptionX = 510, kCaptionY = 50;
constexpr int32_t kLossRowY = 400;
// Each loss message starts where it stands centred.
constexpr int32_t kTimeUpX = 240, kWrongPadX = 176;
// Two full blocks cover a caption of up to two digits.
const std::string kCaptionEraser = "Level:\xDB\xDB";

void DrawCaption() {
    Graph::TPgraph& g = *unit.Pgraph;
    g.SetDrawColor(0);
    g.SetFill(platform::bsSolid, 0, platform::ALTERNATE);
    g.WriteText(kCaptionX, kCaptionY, kCaptionEraser);
    g.SetFill(platform::bsClear, 0, platform::ALTERNATE);
    g.SetDrawColor(platform::RGB(255, 255, 255));
    std::string number;
    NumText(unit.Level, number);
    g.WriteText(kCaptionX, kCaptionY, "Level:" + number);
    g.ShowScreen();
}

// One press of the pad expected at AnswerPos; false when the game is lost.
bool TakePress() {
    for (;;) {
        int32_t x = 0, y = 0;
        const bool pressed = AwaitPress(x, y);
        // Zero stands for no pad hit; a press that leaves it so is not judged, and the loop waits
        // again with a new limit.
        unit.Sequence[0] = 0;
        if (!pressed) {
            ShowLoss(kTimeUpX, "Your time is up!");
            return false;
        }
        if (const uint8_t pad = PadAt(x, y)) {
            EchoPress(pad);
            unit.Sequence[0] = pad;
        } else if (OffBoard(x, y)) {
            UseCursor(1);
            NudgePointer();
            WaitMs(kOffBoardWaitMs);
        }
        if (unit.Sequence[0] == 0) continue;
        // With 2, 4, 1 in slots 1 to 3 and AnswerPos at 2, pad 4 passes and pad 1 loses.
        if (unit.Sequence[0] != unit.Sequence[unit.AnswerPos]) {
            ShowLoss(kWrongPadX, "You pushed the wrong button!");
            return false;
        }
        return true;
    }
}

void PlayFanfare() {
    unit.CuePos = 0;
    for (int strike = 0; strike < 3; ++strike) {
        ToneOn(45);
        ToneOn(52);
        ToneOn(48);
        WaitMs(kFanfareStrikeMs);
    }
    TonesOff();
}

// Seeded at random on first use, then kept for the run; SeedRandomPad replaces that seed, which
// makes the draws after it repeatable.
std::mt19937& PadGenerator() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

}  // namespace

uint8_t RandomPad() {
    return static_cast<uint8_t>(std::uniform_int_distribution<int>(1, 4)(PadGenerator()));
}

void SeedRandomPad(uint32_t seed) {
    PadGenerator().seed(seed);
}

void PlayLevels() {
    for (;;) {
        platform::Sleep(1);
        platform::Application->ProcessMessages();
        DrawCaption();
        WaitMs(kCaptionPauseMs);
        // Only the new slot is written, so level 3 replays the pads of levels 1 and 2 before its
        // own. DrawPad, where set, chooses instead of the generator.
        unit.Sequence[unit.Level] = unit.DrawPad ? unit.DrawPad() : RandomPad();
        for (unit.CuePos = 1; unit.CuePos <= unit.Level; ++unit.CuePos) {
            PlayCue(unit.Sequence[unit.CuePos]);
            WaitMs(unit.CueDelay);
        }
        UseCursor(1);
        winmouse2::SetMouseArea(8, 624, 8, 464);
        NudgePointer();
        for (unit.AnswerPos = 1; unit.AnswerPos <= unit.Level; ++unit.AnswerPos)
            if (!TakePress()) return;
        ++unit.Level;
        // Level has already been raised: clearing level 50 makes it 51, which ends the game, while
        // a loss leaves it at the level that failed.
        if (unit.Level > kLevelsToWin) {
            unit.ResultPending = true;
            PlayFanfare();
            return;
        }
    }
}

void ShowLoss(int32_t x, const std::string& message) {
    // Set before any waiting, because the game flow enters the score of a player who quits from
    // this screen only if it finds this flag set.
    unit.ResultPending = true;
    Graph::TPgraph& g = *unit.Pgraph;
    g.SetDrawColor(platform::RGB(255, 0, 0));
    UseCursor(2);
    g.ClearScreen();
    const platform::TDXDraw& display = *Form1->DXDraw1;
    g.PutPage(1, display.SurfaceWidth / 2 - 100, display.SurfaceHeight / 2 - 104, false, 0);
    g.WriteText(x, kLossRowY, message);
    g.ShowScreen();
    for (;;) {
        platform::Sleep(1);
        int32_t buttons = 0, count = 0, px = 0, py = 0;
        winmouse2::ReadButtonPress(0, buttons, count, px, py);
        const bool key = winmouse2::AnyKeyDownBut(winmouse2::kModifierKeys);
        // After the scan, which gathers the input: the F4 of Alt+F4 is a key
        // too, and its close must be seen before the key ends the screen.
        CheckQuit();
        if (key || (buttons != 0 && count != 0)) return;
    }
}

}  // namespace Unit1
