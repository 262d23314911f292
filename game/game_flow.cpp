// The whole game runs inside the display's initialisation handler: set-up,
// then games until the player declines another, then the shut-down.
#include "game/game_flow.h"

#include <utility>

#include "framework/app/application.h"
#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "game/level_loop.h"
#include "game/pads.h"
#include "game/speed.h"
#include "highscores/HighScores.h"
#include "input/winmouse2.h"
#include "tones/tones.h"
#include "unit1/Form1.h"
#include "unit1/Unit1.h"
#include "unit1/UseCursor.h"
#include "unit1/clock.h"

namespace Unit1 {

namespace {

constexpr int32_t kKeyY = 'Y', kKeyN = 'N';
const std::string kStartPrompt = "Press mouse button to start";
constexpr int32_t kTitleX = 253, kTitleY = 10;
// The start prompt and the replay question share the row below the board.
constexpr int32_t kPromptRowY = 400, kStartPromptX = 189, kReplayQuestionX = 150;
// On the line between the two upper pads, where the pointer starts.
constexpr platform::Point kBetweenTopPads{320, 180};

}  // namespace

void PrepareScreen(TForm1& form) {
    UseCursor(2);
    winmouse2::SetMouseWindow(form.DXDraw1->Handle());
    winmouse2::MoveMouse(0, 0);
    unit.Pgraph = std::make_unique<Graph::TPgraph>(form.DXDraw1, 8, true);
    Graph::TPgraph& g = *unit.Pgraph;
    const platform::TColorTable table = form.DXImageList1->Items.MakeColorTable();
    form.DXDraw1->ColorTable = table;
    form.DXDraw1->DefaultColorTable = table;
    form.DXDraw1->UpdatePalette();
    g.CreatePage(1, true);
    g.CreatePage(2, true);
    g.LoadPage(1, *form.DXImageList1->Items[0].Picture.Graphic);
    g.LoadPage(2, *form.DXImageList1->Items[1].Picture.Graphic);
    g.SetPaletteEntry(kBlackEntry, 0, 0, 0);
    g.SetPaletteEntry(kWhiteEntry, 255, 255, 255);
    for (const Pad& pad : kPads) g.SetPaletteEntry(pad.index, pad.dim.r, pad.dim.g, pad.dim.b);
    form.DXDraw1->UpdatePalette();
}

namespace {

void WaitForStart() {
    int32_t buttons = 0, count = 0, x = 0, y = 0;
    do {
        platform::Sleep(1);
        CheckQuit();
        winmouse2::ReadMouse(buttons, x, y);
    } while (buttons == 0);
    winmouse2::ReadMouse(buttons, x, y);
    platform::Application->ProcessMessages();
    // Take the start press out of the latches so the first answer does not see it.
    winmouse2::ReadButtonPress(0, buttons, count, x, y);
}

void PlayOneGame(TForm1& form) {
    Graph::TPgraph& g = *unit.Pgraph;
    g.SetBackColor(g.PaletteColor(kBlackEntry));
    g.ClearScreen();
    g.SetDrawColor(g.PaletteColor(kWhiteEntry));
    g.SetFill(platform::bsClear, 0, platform::ALTERNATE);
    g.SelectFont(16, 0, 14);
    g.WriteText(kTitleX, kTitleY, "MORVANE by Pelnorx");
    ChooseSpeed(unit.CueDelay, unit.AnswerLimit, unit.SpeedTag);
    DrawBoard();
    g.SetFill(platform::bsClear, 0, platform::ALTERNATE);
    g.SelectFont(16, 0, 20);
    g.WriteText(kStartPromptX, kPromptRowY, kStartPrompt);
    g.ShowScreen();
    WaitForStart();
    g.SetDrawColor(0);
    g.WriteText(kStartPromptX, kPromptRowY, kStartPrompt);
    DrawSpeedLabel(unit.CueDelay);
    winmouse2::MoveMouse(kBetweenTopPads.x, kBetweenTopPads.y);
    g.ShowScreen();
    UseCursor(1);
    g.SelectFont(16, 0, 18);
    unit.Level = 1;
    PlayLevels();
    unit.ResultPending = false;
    EnterHighScore();
    g.ClearScreen();
    g.PutPage(2, form.DXDraw1->SurfaceWidth / 2 - 225, form.DXDraw1->SurfaceHeight / 2 - 225, false,
              0);
    DrawHighScores();
    g.WriteText(kReplayQuestionX, kPromptRowY, "Do you wanna play again ? (Y/N)");
    g.ShowScreen();
    do {
        platform::Sleep(1);
        // A held Shift, the lowest code, would hide the letter from WaitKey.
        unit.ReplyKey = static_cast<uint8_t>(winmouse2::WaitKeyBut(winmouse2::kModifierKeys));
        CheckQuit();
    } while (unit.ReplyKey != kKeyY && unit.ReplyKey != kKeyN);
}

}  // namespace

void TForm1::DXDraw1Initialize(platform::TObject*) {
    // While the game runs, closing its window asks it to leave at its next wait.
    const auto quit = platform::Events().CloseRequests.Subscribe(
        [] { platform::Application->CloseRequested = true; });
    PrepareScreen(*this);
    LoadHighScores();
    try {
        do {
            PlayOneGame(*this);
        } while (unit.ReplyKey == kKeyY);
    } catch (const EQuitGame&) {
        // A game in play is dropped; a decided one is the player's, entered
        // as a cancelled name dialog enters it. Then the player leaves as with N.
        if (std::exchange(unit.ResultPending, false)) EnterUnnamedHighScore();
    }
    try {
        SaveHighScores();
    } catch (...) {
        // The player asked to leave: told why the table was not saved, the
        // program still ends, with no question left on the screen.
        platform::Application->HandleException();
    }
    Close();
    TonesOff();
    platform::Application->ProcessMessages();
}

void TForm1::DXDraw1Finalize(platform::TObject*) {
    unit.Pgraph->FreePage(1);
    unit.Pgraph->FreePage(2);
    unit.Pgraph.reset();
}

}  // namespace Unit1
