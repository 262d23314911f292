/*
 * Offers three speeds by key and later names the chosen one from its cue delay. ChooseSpeed draws
 * the menu, polls until a listed key comes, and returns that row's values through its reference
 * parameters. DrawSpeedLabel gets only a delay and searches the same table, so the delays in
 * kSpeeds must stay distinct.
 */
#include "game/speed.h"

#include <array>

#include "framework/app/winapi.h"
#include "input/winmouse2.h"
#include "unit1/Unit1.h"
#include "unit1/clock.h"

namespace Unit1 {

namespace {

struct Speed {
    int32_t key;
    const char* menuLine;
    int32_t cueDelay;
    int32_t answerLimit;
    const char* tag;
    const char* label;
};

constexpr std::array<Speed, 3> kSpeeds = {{
    {'1', "1 - slow", 250, 2200, " (S)", "Speed:SLOW"},
    {'2', "2 - medium", 100, 1650, " (M)", "Speed:MEDIUM"},
    {'3', "3 - fast", 10, 1100, " (F)", "Speed:FAST"},
}};

constexpr size_t kShortStringCapacity = 255;

}  // namespace

void ChooseSpeed(int32_t& CueDelay, int32_t& AnswerLimit, std::string& SpeedTag) {
    Graph::TPgraph& g = *unit.Pgraph;
    g.SelectFont(16, 0, 20);
    g.WriteText(264, 100, "Select Speed:");
    for (size_t i = 0; i < kSpeeds.size(); ++i)
        g.WriteText(266, static_cast<int32_t>(120 + 20 * i), kSpeeds[i].menuLine);
    g.ShowScreen();
    const Speed* chosen = nullptr;
    // There is no default and no time limit: a key outside the table leaves chosen null and the
    // loop polls again.
    while (!chosen) {
        platform::Sleep(1);
        // A held Shift, the lowest code, would hide the digit from WaitKey.
        const int32_t key = winmouse2::WaitKeyBut(winmouse2::kModifierKeys);
        CheckQuit();
        for (const Speed& s : kSpeeds)
            if (s.key == key) chosen = &s;
    }
    CueDelay = chosen->cueDelay;
    AnswerLimit = chosen->answerLimit;
    SpeedTag = std::string(chosen->tag).substr(0, kShortStringCapacity);
    g.ClearScreen();
    g.ShowScreen();
}

void DrawSpeedLabel(int32_t delay) {
    Graph::TPgraph& g = *unit.Pgraph;
    g.SelectFont(16, 0, 18);
    g.SetDrawColor(platform::RGB(255, 255, 0));
    // A delay of 100 gives Speed:MEDIUM; one that matches no row draws no label.
    for (const Speed& s : kSpeeds)
        if (s.cueDelay == delay) g.WriteText(15, 50, s.label);
    g.SetDrawColor(platform::RGB(255, 255, 255));
}

}  // namespace Unit1
