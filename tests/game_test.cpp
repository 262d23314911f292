// Whole games on the simulated machine, played by a scripted player that
// watches the screen.

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "framework/app/events.h"
#include "framework/app/screen.h"
#include "framework/app/winapi.h"
#include "machine_interface/system/virtual_keys.h"
#include "shell/program.h"
#include "tests/case_name.h"
#include "tests/durability_recorder.h"
#include "tests/game_facts.h"
#include "tests/game_fixture.h"
#include "unit1/Unit1.h"

namespace {

TEST_F(GameTest, StartsUpPlaysAndShutsDownInOrder) {
    player.plan = [](int) { return Player::Answer::Late; };
    std::signal(SIGXFSZ, SIG_DFL);
    Play();
    const int introMade = Find(facts::kIntroWindow);
    const int introGone = Find({.kind = Kind::WindowDestroy, .window = 1});
    const int mainMade = Find(facts::kMainWindow);
    const int timerBegin = Find({.kind = Kind::TimerBegin, .value = 2});
    const int midiOpen = Find(Kind::MidiOpen);
    const int displayOpen = Find({.kind = Kind::DisplayOpen, .size = {640, 480}});
    const int firstPresent = Find(Kind::Present, displayOpen);
    const int midiReset = Find(Kind::MidiReset, firstPresent);
    const int timerEnd = Find({.kind = Kind::TimerEnd, .value = 2}, midiReset);
    const int displayClose = Find(Kind::DisplayClose, timerEnd);
    EXPECT_GE(introMade, 0);
    EXPECT_GT(introGone, introMade);
    EXPECT_GT(midiOpen, introGone) << "the intro is over before the port opens";
    EXPECT_GT(timerBegin, midiOpen) << "the port opens before the timer period";
    EXPECT_GT(mainMade, timerBegin) << "the main window is made at its first showing";
    EXPECT_GT(displayOpen, mainMade);
    EXPECT_TRUE(sim.windows.at(2).holdsDisplay == false && sim.windows.at(2).destroyed);
    EXPECT_GT(firstPresent, displayOpen);
    EXPECT_GT(midiReset, firstPresent);
    EXPECT_GT(timerEnd, midiReset) << "the port closes before the period is released";
    EXPECT_GT(displayClose, timerEnd);
    ASSERT_EQ(sim.messageBoxes.size(), 1u) << "the intro's only";
    EXPECT_EQ(player.introsClosed, 1);
    const auto& menu = sim.frames.front();
    EXPECT_EQ(menu.At(5, 5), (platform::Rgb{0, 0, 0}));
    EXPECT_EQ(menu.palette[9], (platform::Rgb{166, 202, 240})) << "static colours stay";
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(platform::Get8087CW() & 0x1F3F, 0x133F);
#endif
    struct sigaction fileSize {};
    sigaction(SIGXFSZ, nullptr, &fileSize);
    EXPECT_EQ(fileSize.sa_handler, SIG_IGN) << "a write past the file-size limit would kill";
}

TEST_F(GameTest, TheBoardShowsItsFramesInWhiteAndEachPadInItsOwnEntryAndDimColour) {
    player.plan = [](int) { return Player::Answer::Late; };
    Play();
    const facts::Pad& first = facts::PadNumber(1);
    const auto board = std::find_if(sim.frames.begin(), sim.frames.end(), [&](const auto& f) {
        return f.Index(first.Centre().x, first.Centre().y) == first.index;
    });
    ASSERT_NE(board, sim.frames.end());
    // The pixels of a rectangle's outline that do not show the colour.
    const auto outlineNot = [&](platform::Point tl, platform::Point br, platform::Rgb colour) {
        std::vector<platform::Point> wrong;
        for (int x = tl.x; x <= br.x; ++x)
            for (const int y : {tl.y, br.y})
                if (board->At(x, y) != colour) wrong.push_back({x, y});
        for (int y = tl.y; y <= br.y; ++y)
            for (const int x : {tl.x, br.x})
                if (board->At(x, y) != colour) wrong.push_back({x, y});
        return wrong.size();
    };
    constexpr platform::Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};
    EXPECT_EQ(outlineNot(facts::kBoardTopLeft, facts::kBoardBottomRight, kWhite), 0u)
        << "the outer frame";
    EXPECT_EQ(outlineNot({facts::kBoardTopLeft.x - 1, facts::kBoardTopLeft.y - 1},
                         {facts::kBoardBottomRight.x + 1, facts::kBoardBottomRight.y + 1}, kBlack),
              0u)
        << "black around the board";
    for (const facts::Pad& p : facts::kPads) {
        SCOPED_TRACE("pad " + std::to_string(p.number));
        EXPECT_EQ(outlineNot(p.topLeft, p.bottomRight, kWhite), 0u) << "its frame";
        int inside = 0;
        for (int y = p.topLeft.y + 1; y < p.bottomRight.y; ++y)
            for (int x = p.topLeft.x + 1; x < p.bottomRight.x; ++x)
                inside += board->Index(x, y) == p.index;
        EXPECT_EQ(inside, (p.bottomRight.x - p.topLeft.x - 1) * (p.bottomRight.y - p.topLeft.y - 1))
            << "filled with its own entry";
        EXPECT_EQ(board->palette[p.index], p.dim);
    }
}

// The table must be on the disk and in its place before the window closes:
// the port's closing is the first thing the window's close does.
TEST_F(GameTest, TheTableIsWrittenSyncedAndRenamedIntoPlaceBeforeTheWindowCloses) {
    // Each file call, with how many of the machine's calls came before it.
    std::vector<std::pair<std::string, size_t>> files;
    const DurabilityRecording recording(
        [&](const std::string& call) { files.emplace_back(call, sim.calls.size()); });
    player.plan = [](int) { return Player::Answer::Late; };
    Play();
    size_t rename = files.size();
    std::string temporary;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& line = files[i].first;
        if (line.rfind("rename ", 0) == 0 && line.size() > 13 &&
            line.substr(line.size() - 13) == " hiscores.dat") {
            rename = i;
            temporary = line.substr(7, line.size() - 20);
        }
    }
    ASSERT_LT(rename, files.size()) << "hiscores.dat was never renamed into place";
    const auto synced = std::find_if(
        files.begin(), files.end(), [&](const auto& f) { return f.first == "fsync " + temporary; });
    EXPECT_NE(synced, files.end()) << temporary << " was never synced";
    EXPECT_LT(synced - files.begin(), static_cast<ptrdiff_t>(rename))
        << "it should be synced before the rename";
    const int closed = Find(Kind::MidiReset);
    ASSERT_GE(closed, 0);
    EXPECT_LE(files[rename].second, static_cast<size_t>(closed))
        << "it should be saved before the window closes";
    EXPECT_EQ(ScoreFile().size(), facts::kScoreFileBytes);
}

// A late press and a wrong one each lose at once, the first press of level 1 too.
class LevelOneLossTest : public GameTest, public ::testing::WithParamInterface<Player::Answer> {};

TEST_P(LevelOneLossTest, LosingAtLevelOneShowsTheSkullAndSavesTheScoreAtN) {
    const bool wrong = GetParam() == Player::Answer::Wrong;
    player.plan = [answer = GetParam()](int) { return answer; };
    Play();
    EXPECT_EQ(Unit1::unit.Level, 1) << "the game should be lost at level 1";
    EXPECT_EQ(player.lossScreens, 1);
    EXPECT_EQ(LossSaysWrongPad(), wrong)
        << (wrong ? "the loss should be by a wrong pad" : "the loss should be by time");
    EXPECT_EQ(player.playedBack, (std::vector<std::vector<int>>{{1}}));
    EXPECT_EQ(player.dialogs, 1) << "level 1 should beat the default table";
    const std::vector<uint8_t> file = ScoreFile();
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    EXPECT_EQ(facts::RecordIn(file, 1),
              (facts::ScoreRecord{"Anna (M)", 1, facts::kSpeeds[1].cueDelayMs}))
        << "level 1 at medium's cue delay";
}

INSTANTIATE_TEST_SUITE_P(Answers, LevelOneLossTest,
                         ::testing::Values(Player::Answer::Late, Player::Answer::Wrong),
                         [](const auto& param) {
                             return param.param == Player::Answer::Late ? "ByTime" : "ByAWrongPad";
                         });

TEST_F(GameTest, AWrongPadAtLevel37IsLitAndSoundedBeforeTheLoss) {
    player.speedKeys = {'3'};
    player.plan = [](int level) {
        return level == 37 ? Player::Answer::Wrong : Player::Answer::Correct;
    };
    Play();
    EXPECT_EQ(Unit1::unit.Level, 37);
    ASSERT_EQ(player.playedBack.size(), 37u);
    for (size_t i = 0; i < player.playedBack[36].size(); ++i)
        EXPECT_EQ(player.playedBack[36][i], kSequence[i % kSequence.size()]);
    EXPECT_TRUE(LossSaysWrongPad());
    // The wrong pad's echo: its note-on, then the four note-offs 150 ms later.
    const int expected = kSequence[36 % kSequence.size()];
    const int wrong = facts::PadNumber(expected % 4 + 1).index;
    auto it = std::find_if(sim.midi.rbegin(), sim.midi.rend(),
                           [&](const auto& m) { return m.message == NoteOn(wrong); });
    ASSERT_NE(it, sim.midi.rend());
    const auto off = it.base();
    ASSERT_NE(off, sim.midi.end());
    EXPECT_EQ(off->message, NoteOff(45));
    EXPECT_GE(off->us - it->us, 180000u);
}

TEST_F(GameTest, WinningAtLevel50PlaysTheFanfareAndShowsTheVictoryBox) {
    player.speedKeys = {'3'};
    Play();
    EXPECT_EQ(Unit1::unit.Level, 51);
    EXPECT_EQ(player.lossScreens, 0);
    ASSERT_EQ(player.playedBack.size(), 50u);
    EXPECT_EQ(player.playedBack[49].size(), 50u);
    ASSERT_EQ(sim.messageBoxes.size(), 2u) << "the intro's, then the victory box";
    EXPECT_EQ(sim.messageBoxes[1].text, "YOU MANAGED TO BEAT MORVANE!!!");
    EXPECT_EQ(sim.messageBoxes[1].caption, "Morvane");
    EXPECT_EQ(sim.messageBoxes[1].flags, 0x1030u);
    // The fanfare: three strikes of 45, 52, 48, 250 ms apart, then one TonesOff.
    const std::vector<uint32_t> fanfare = {
        NoteOn(45), NoteOn(52), NoteOn(48),  NoteOn(45),  NoteOn(52),  NoteOn(48), NoteOn(45),
        NoteOn(52), NoteOn(48), NoteOff(45), NoteOff(48), NoteOff(50), NoteOff(52)};
    std::vector<uint32_t> sent;
    for (const auto& m : sim.midi) sent.push_back(m.message);
    const auto found = std::search(sent.begin(), sent.end(), fanfare.begin(), fanfare.end());
    ASSERT_NE(found, sent.end());
    const auto start = sim.midi.begin() + (found - sent.begin());
    EXPECT_NEAR(static_cast<double>(start[3].us - start[0].us), 250000.0, 2000.0);
    EXPECT_NEAR(static_cast<double>(start[9].us - start[6].us), 250000.0, 2000.0);
    const std::vector<uint8_t> file = ScoreFile();
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    EXPECT_EQ(facts::RecordIn(file, 1).level, 51);
}

// The pointer tells the player what to do: hidden until the start press, the
// cross from it on (a press off the board keeps it), the pad's letter while
// an echo shows, hidden at the loss screen, the cross again as the program
// ends. The game puts it at the top left at start-up and between the upper
// pads as play begins, and nudges it one pixel right and back after each
// change of cursor in play: at the answer phase's start, after a press off the
// board and after the letter of an echo.
TEST_F(GameTest, ThePointerIsHiddenChangedAndMovedAsPlayGoesOn) {
    player.plan = [](int) { return Player::Answer::Late; };
    player.onAnswerPhase = [&](int level, uint64_t now) {
        if (level != 1) return;
        sim.Click(now + 100, {100, 100});
        sim.Click(now + 500, facts::PadNumber(kSequence[0]).Centre());
    };
    Play();
    const auto number = [](const platform::CursorImage* image) {
        for (const uint32_t n : {1u, 2u, 45u, 48u, 50u, 52u})
            if (platform::LoadCursor(platform::HInstance, n) == image) return static_cast<int>(n);
        return 0;
    };
    std::vector<int> shown;
    for (const auto& c : sim.cursorsShown) shown.push_back(number(c.image));
    const int letter = facts::PadNumber(kSequence[0]).index;
    EXPECT_EQ(shown, (std::vector<int>{2, 1, letter, 1, 2, 1}))
        << "hidden, the cross at the start press, the letter of the echo, the cross, hidden at "
           "the loss screen, the cross at the end";
    ASSERT_GE(shown.size(), 2u);
    const auto firstNoteOn = std::find_if(sim.midi.begin(), sim.midi.end(),
                                          [](const auto& m) { return (m.message & 0xF0) == 0x90; });
    ASSERT_NE(firstNoteOn, sim.midi.end());
    EXPECT_LT(sim.cursorsShown[0].us, sim.frames.front().us) << "hidden before the first picture";
    EXPECT_LT(sim.cursorsShown[1].us, firstNoteOn->us) << "the cross before the first cue";
    std::vector<platform::Point> moves;
    for (const platform::SimCall& call : sim.calls)
        if (call.kind == Kind::Warp) moves.push_back(call.point);
    const platform::Point atPad = facts::PadNumber(kSequence[0]).Centre();
    const platform::Point besidePad{atPad.x + 1, atPad.y};
    EXPECT_EQ(moves, (std::vector<platform::Point>{{0, 0},
                                                   {320, 180},
                                                   {321, 180},
                                                   {320, 180},
                                                   {101, 100},
                                                   {100, 100},
                                                   besidePad,
                                                   atPad,
                                                   besidePad,
                                                   atPad}))
        << "the top left at start-up, between the upper pads at the start press, then a nudge at "
           "the answer phase, after the press off the board, after the echo's letter and at "
           "level 2's answer phase";
}

TEST_F(GameTest, TheRightButtonAndLeftWithRightDoNotCount) {
    player.plan = [](int) { return Player::Answer::Late; };
    player.onAnswerPhase = [this](int, uint64_t now) {
        sim.MoveTo(now + 100, facts::PadNumber(1).Centre());
        sim.Tap(now + 100, 2);  // right alone
        sim.KeyDown(now + 400, 2);
        sim.Tap(now + 450, 1);  // left while right is held
        sim.KeyUp(now + 600, 2);
    };
    Play();
    EXPECT_EQ(Unit1::unit.Level, 1);
    EXPECT_EQ(player.lossScreens, 1);
    EXPECT_FALSE(LossSaysWrongPad()) << "the loss should be by time, not by a pad";
}

TEST_F(GameTest, YStartsAnotherGameAtAnotherSpeedAndNSavesBoth) {
    player.speedKeys = {'1', '3'};
    player.replies = {'Y', 'N'};
    player.plan = [](int level) {
        return level < 2 ? Player::Answer::Correct : Player::Answer::Late;
    };
    Play();
    EXPECT_EQ(player.gameOverScreens, 2);
    const std::vector<uint8_t> file = ScoreFile();
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    // Both games reached level 2; the fast one ranks first.
    EXPECT_EQ(facts::RecordIn(file, 1).name, "Anna (F)");
    EXPECT_EQ(facts::RecordIn(file, 2).name, "Anna (S)");
}

// A result is saved as soon as it enters the table, not only at N: after two
// games with Y between them, both are on disk when the second game-over
// screen shows, and N writes the same bytes again.
TEST_F(GameTest, EachEntryIsOnDiskBeforeTheTableShowsAndNWritesTheSameBytes) {
    player.speedKeys = {'1', '3'};
    player.replies = {'Y', 'N'};
    player.plan = [](int) { return Player::Answer::Late; };
    std::vector<std::vector<uint8_t>> atGameOver;
    player.onGameOver = [&](size_t) { atGameOver.push_back(ScoreFile()); };
    Play();
    ASSERT_EQ(atGameOver.size(), 2u);
    ASSERT_EQ(atGameOver[0].size(), facts::kScoreFileBytes) << "saved after the first name dialog";
    EXPECT_EQ(facts::RecordIn(atGameOver[0], 1).name, "Anna (S)");
    EXPECT_EQ(facts::RecordIn(atGameOver[0], 2), facts::kDefaultRecord);
    ASSERT_EQ(atGameOver[1].size(), facts::kScoreFileBytes);
    EXPECT_EQ(facts::RecordIn(atGameOver[1], 1).name, "Anna (F)");
    EXPECT_EQ(facts::RecordIn(atGameOver[1], 2).name, "Anna (S)");
    EXPECT_EQ(ScoreFile(), atGameOver[1]) << "N writes the same bytes";
}

// A save after an entry that fails is reported the first time in the run
// only, and the game goes on; N's save reports its failure as before.
TEST_F(GameTest, AFailedSaveAfterAnEntryIsReportedOnceAndTheGameGoesOn) {
    std::filesystem::create_directory(scratch_.Path() / "hiscores.dat");
    sim.onMessageBox = [&](const platform::SimSystem::MessageBoxShown& box) {
        sim.Tap(box.us / 1000 + 10, 0x0D);
    };
    player.replies = {'Y', 'N'};
    player.plan = [](int) { return Player::Answer::Late; };
    Play();
    EXPECT_EQ(player.dialogs, 2) << "both games entered the table";
    EXPECT_EQ(player.gameOverScreens, 2) << "the game went on";
    ASSERT_EQ(sim.messageBoxes.size(), 3u) << "the intro's, the first entry's save, N's save";
    EXPECT_EQ(sim.messageBoxes[1].text, "File access denied.");
    EXPECT_EQ(sim.messageBoxes[1].flags, platform::kMbIconError | platform::kMbOk);
    EXPECT_EQ(sim.messageBoxes[2].text, "File access denied.");
    EXPECT_GE(Find({.kind = Kind::TimerEnd, .value = 2}), 0) << "ended after N";
}

// A Shift held through the whole run, as by a player who holds it for the
// name's capitals: the speed keys and Y and N are still taken, though Shift's
// code is lower than theirs.
TEST_F(GameTest, AHeldShiftBlocksNeitherTheSpeedMenuNorTheReplayPrompt) {
    sim.KeyDown(0, platform::VK_SHIFT);
    sim.KeyDown(0, platform::VK_LSHIFT);
    player.speedKeys = {'1', '3'};
    player.replies = {'Y', 'N'};
    player.name = "anna";  // no capital: its Shift would be let go
    player.plan = [](int) { return Player::Answer::Late; };
    Play();
    EXPECT_EQ(player.gameOverScreens, 2) << "Y was taken";
    EXPECT_GE(Find(Kind::DisplayClose), 0) << "N was taken";
    const std::vector<uint8_t> file = ScoreFile();
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    EXPECT_EQ(facts::RecordIn(file, 1).name, std::string("anna") + facts::kSpeeds[2].tag);
    EXPECT_EQ(facts::RecordIn(file, 2).name, std::string("anna") + facts::kSpeeds[0].tag);
}

// A press and its release that reach the game together (a touchpad's tap, a
// tool's input) count as one press at the speed menu, the start prompt, in
// the answer phase and at the loss screen.
struct TapCase {
    const char* name;
    int lossAnswer;  // the key, or the left button (1), tapped at the loss screen
};

class TapTest : public GameTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(TapTest, EveryPressTappedCountsOnce) {
    player.holdMs = 0;
    player.speedKeys = {'3'};
    player.plan = [](int level) {
        return level < 4 ? Player::Answer::Correct : Player::Answer::Late;
    };
    player.onLossScreen = [this](uint64_t now) { sim.Tap(now + 50, GetParam().lossAnswer, 0); };
    Play();
    EXPECT_EQ(player.playedBack.size(), 4u) << "three levels should be answered press for press";
    EXPECT_EQ(Unit1::unit.Level, 4);
    EXPECT_FALSE(LossSaysWrongPad()) << "no tap should be taken twice";
    EXPECT_EQ(player.dialogs, 1) << "the loss screen should end with the tap";
    const std::vector<uint8_t> file = ScoreFile();
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    EXPECT_EQ(facts::RecordIn(file, 1).name, "Anna (F)") << "the speed should be the tapped one";
    EXPECT_EQ(facts::RecordIn(file, 1).level, 4);
}

INSTANTIATE_TEST_SUITE_P(LossAnswers, TapTest,
                         ::testing::Values(TapCase{"SpaceEndsTheLossScreen", 0x20},
                                           TapCase{"TheLeftButtonEndsTheLossScreen", 1}),
                         [](const auto& param) { return std::string(param.param.name); });

// When the name dialog first showed, in virtual microseconds; 0 never.
uint64_t DialogShownUs(const platform::SimSystem& sim) {
    for (size_t i = 0; i < sim.calls.size(); ++i)
        if (sim.calls[i].kind == platform::SimCall::Kind::Overlay) return sim.callUs[i];
    return 0;
}

struct ModifierCase {
    const char* name;
    std::vector<int> codes;  // as the machine reports it: the generic code, then the side's
};

class LossModifierTest : public GameTest, public ::testing::WithParamInterface<ModifierCase> {};

// Held alone, a modifier begins a chord (Alt+F4 among them): it does not end
// the loss screen; a key with it does. The right button is no answer either:
// a key or the left button ends the screen.
TEST_P(LossModifierTest, HeldAloneItDoesNotEndTheLossScreen) {
    player.plan = [](int) { return Player::Answer::Late; };
    uint64_t keyAt = 0;
    player.onLossScreen = [&](uint64_t now) {
        for (const int vk : GetParam().codes) sim.KeyDown(now + 50, vk);
        for (const int vk : GetParam().codes) sim.KeyUp(now + 550, vk);
        for (const int vk : GetParam().codes) sim.KeyDown(now + 700, vk);
        keyAt = now + 800;
        sim.Tap(keyAt, 'A');
        for (const int vk : GetParam().codes) sim.KeyUp(now + 900, vk);
    };
    Play();
    EXPECT_EQ(player.dialogs, 1);
    EXPECT_GE(DialogShownUs(sim), keyAt * 1000) << "held alone it should not end the loss screen";
    EXPECT_LT(DialogShownUs(sim), (keyAt + 10) * 1000)
        << "the key with it should end the loss screen";
}

INSTANTIATE_TEST_SUITE_P(Modifiers, LossModifierTest,
                         ::testing::Values(ModifierCase{"LeftShift", {0x10, 0xA0}},
                                           ModifierCase{"RightShift", {0x10, 0xA1}},
                                           ModifierCase{"LeftCtrl", {0x11, 0xA2}},
                                           ModifierCase{"RightCtrl", {0x11, 0xA3}},
                                           ModifierCase{"LeftAlt", {0x12, 0xA4}},
                                           ModifierCase{"RightAlt", {0x12, 0xA5}},
                                           ModifierCase{"LeftWindows", {0x5B}},
                                           ModifierCase{"RightWindows", {0x5C}},
                                           ModifierCase{"RightButton", {0x02}}),
                         [](const auto& param) { return std::string(param.param.name); });

// Alt+F4 as a hand types it at the loss screen of a result that earns a place:
// Alt first, F4 a moment later. The close is seen before F4 could end the
// screen, and the game ends as N does, the decided result entered unnamed.
class LossAltF4Test : public GameTest, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(LossAltF4Test, AltThenF4EndsTheProgramAsNDoes) {
    player.plan = [](int) { return Player::Answer::Late; };
    uint64_t f4At = 0;
    player.onLossScreen = [&](uint64_t now) {
        sim.KeyDown(now + 50, 0x12);
        sim.KeyDown(now + 50, 0xA4);
        f4At = now + 50 + GetParam();
        sim.KeyDown(f4At, 0x73);
    };
    Play();
    ASSERT_GT(f4At, 0u) << "no loss screen";
    EXPECT_EQ(player.dialogs, 0) << "there should be no name dialog";
    EXPECT_EQ(DialogShownUs(sim), 0u);
    EXPECT_LT(sim.NowMsExact() - f4At, 50u) << "the program should leave at its next wait";
    const std::vector<uint8_t> file = ScoreFile();
    ASSERT_EQ(file.size(), facts::kScoreFileBytes) << "the table should be saved";
    EXPECT_EQ(facts::RecordIn(file, 1),
              (facts::ScoreRecord{"  (M)", 1, facts::kSpeeds[1].cueDelayMs}))
        << "the entry should be the blank name and the speed tag";
    EXPECT_EQ(facts::RecordIn(file, 2), facts::kDefaultRecord);
    EXPECT_EQ(sim.messageBoxes.size(), 1u) << "the intro's only";
}

INSTANTIATE_TEST_SUITE_P(Gaps, LossAltF4Test, ::testing::Values(150, 400), [](const auto& param) {
    return "F4After" + std::to_string(param.param) + "ms";
});

// How the player leaves: a close request (Alt+F4, the window manager's close)
// or the session's end (SIGINT, SIGTERM or SIGHUP: the machine's EndSession).
enum class Leaving { Close, SessionEnd };

struct LeaveCase {
    const char* name;
    Player::Place place;
    const char* firstName;  // entry 1 of the file afterwards
    int firstLevel;
};

class LeaveTest : public GameTest,
                  public ::testing::WithParamInterface<std::tuple<Leaving, LeaveCase>> {};

// Leaving ends the game at once and saves as N does. A game not yet decided is
// dropped; a decided one (from the loss screen on) is entered as the name
// dialog's Cancel enters it. In the name dialog a close is its Cancel and the
// game goes on; the session's end closes the dialog as Cancel and leaves.
TEST_P(LeaveTest, EndsTheProgramAndSavesTheDecidedResultAsNWould) {
    const auto& [how, c] = GetParam();
    const bool sessionEnds = how == Leaving::SessionEnd;
    player.plan = [](int) { return Player::Answer::Late; };
    player.closeAt = c.place;
    player.endsSession = sessionEnds;
    Play();
    ASSERT_GT(player.closedAtMs, 0u) << "the player never got there";
    const bool goesOn = !sessionEnds && c.place == Player::Place::NameDialog;
    if (!goesOn) {
        EXPECT_LT(sim.NowMsExact() - player.closedAtMs, 50u)
            << "the program should leave at its next wait";
    }
    EXPECT_EQ(player.gameOverScreens, goesOn || c.place == Player::Place::GameOver ? 1 : 0);
    const std::vector<uint8_t> file = ScoreFile();
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    EXPECT_EQ(facts::RecordIn(file, 1).name, c.firstName);
    EXPECT_EQ(facts::RecordIn(file, 1).level, c.firstLevel);
    EXPECT_EQ(facts::RecordIn(file, 2), facts::kDefaultRecord);
    EXPECT_EQ(sim.messageBoxes.size(), 1u) << "the intro's only: leaving is no error";
    // The shut-down order of N: port, timer period, then the display.
    const int midiClose = Find(Kind::MidiClose);
    const int timerEnd = Find({.kind = Kind::TimerEnd, .value = 2});
    EXPECT_GT(midiClose, Find({.kind = Kind::DisplayOpen, .size = {640, 480}}));
    EXPECT_GT(timerEnd, midiClose);
    EXPECT_GT(Find(Kind::DisplayClose), timerEnd);
    EXPECT_EQ(Find({.kind = Kind::TimerEnd, .value = 2}, timerEnd + 1), -1) << "FormClose ran once";
}

INSTANTIATE_TEST_SUITE_P(
    Places, LeaveTest,
    ::testing::Combine(
        ::testing::Values(Leaving::Close, Leaving::SessionEnd),
        ::testing::Values(LeaveCase{"SpeedMenu", Player::Place::Menu, "xxx", 0},
                          LeaveCase{"StartPrompt", Player::Place::StartPrompt, "xxx", 0},
                          LeaveCase{"Playback", Player::Place::Playback, "xxx", 0},
                          LeaveCase{"AnswerPhase", Player::Place::AnswerPhase, "xxx", 0},
                          LeaveCase{"LossScreen", Player::Place::LossScreen, "  (M)", 1},
                          LeaveCase{"NameDialog", Player::Place::NameDialog, "  (M)", 1},
                          LeaveCase{"GameOver", Player::Place::GameOver, "Anna (M)", 1})),
    [](const ::testing::TestParamInfo<LeaveTest::ParamType>& param) {
        const bool close = std::get<0>(param.param) == Leaving::Close;
        return std::string(close ? "Close" : "SessionEnd") + "At" + std::get<1>(param.param).name;
    });

// Asked to end while the intro plays: the game never starts, and nothing
// after the intro opens.
TEST_F(GameTest, AnEndDuringTheIntroEndsTheProgramBeforeTheGame) {
    sim.EndSession(100);
    Play();
    EXPECT_LT(sim.NowMsExact(), 150u);
    EXPECT_EQ(Find({.kind = Kind::DisplayOpen, .size = {640, 480}}), -1);
    EXPECT_EQ(Find(Kind::MidiOpen), -1);
    EXPECT_EQ(Find({.kind = Kind::TimerBegin, .value = 2}), -1);
    EXPECT_TRUE(ScoreFile().empty()) << "no table was read, so none is written";
}

// Asked to end while the victory box is up: the box goes as its OK, no name
// dialog shows, and the won game is entered unnamed.
TEST_F(GameTest, AnEndAtTheVictoryBoxEntersTheWinUnnamed) {
    const facts::Speed& fast = facts::kSpeeds[2];
    player.speedKeys = {fast.key};
    uint64_t endAt = 0;
    sim.onMessageBox = [&](const platform::SimSystem::MessageBoxShown& box) {
        if (box.text != "YOU MANAGED TO BEAT MORVANE!!!") {
            sim.Tap(box.us / 1000 + 10, platform::VK_RETURN);
            return;
        }
        endAt = box.us / 1000 + 10;
        sim.EndSession(endAt);
    };
    Play();
    ASSERT_GT(endAt, 0u) << "no victory box";
    EXPECT_LT(sim.NowMsExact() - endAt, 50u);
    EXPECT_EQ(sim.messageBoxes.size(), 2u) << "the intro's and the victory box";
    const std::vector<uint8_t> file = ScoreFile();
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    EXPECT_EQ(facts::RecordIn(file, 1), (facts::ScoreRecord{"  (F)", 51, fast.cueDelayMs}));
}

// A save that fails while the program leaves on a signal shows no box: its
// text goes to the standard error, and the program ends.
TEST_F(GameTest, AFailedSaveWhileEndingOnASignalIsWrittenToStandardError) {
    std::filesystem::create_directory(scratch_.Path() / "hiscores.dat");
    player.closeAt = Player::Place::Menu;
    player.endsSession = true;
    ::testing::internal::CaptureStderr();
    Play();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim.messageBoxes.size(), 1u) << "the intro's only";
    EXPECT_NE(said.find("File access denied."), std::string::npos) << said;
    EXPECT_GE(Find(Kind::DisplayClose), 0);
}

// A close during the win's fanfare: the game is won, so its result is entered
// under the blank name and the speed tag, with no victory box (the player
// asked to leave), and the program ends as at N.
TEST_F(GameTest, ACloseDuringTheWinsFanfareEntersTheWinUnnamed) {
    const facts::Speed& fast = facts::kSpeeds[2];
    player.speedKeys = {fast.key};
    uint64_t closeAt = 0;
    player.onAnswerPhase = [&](int level, uint64_t now) {
        if (level != 50) return;
        // The player's last click (50 of them, 300 ms apart), its echo, then
        // the first of the fanfare's three strikes.
        closeAt = now + 30 + 300 * 49 + 400;
        sim.CloseRequest(closeAt);
    };
    Play();
    ASSERT_GT(closeAt, 0u) << "level 50 was never reached";
    std::vector<uint32_t> sent;
    for (const auto& m : sim.midi) sent.push_back(m.message);
    const std::vector<uint32_t> strike = {NoteOn(45), NoteOn(52), NoteOn(48)};
    const auto first = std::search(sent.begin(), sent.end(), strike.begin(), strike.end());
    ASSERT_NE(first, sent.end()) << "no fanfare";
    EXPECT_LT(sim.midi[size_t(first - sent.begin())].us, closeAt * 1000) << "began before";
    EXPECT_EQ(std::search(first + 3, sent.end(), strike.begin(), strike.end()), sent.end())
        << "cut short by the close after its first strike";
    EXPECT_LT(sim.NowMsExact() - closeAt, 50u) << "left at the next wait";
    EXPECT_EQ(sim.messageBoxes.size(), 1u) << "the intro's only: no victory box";
    EXPECT_EQ(player.dialogs, 0);
    const std::vector<uint8_t> file = ScoreFile();
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    EXPECT_EQ(facts::RecordIn(file, 1), (facts::ScoreRecord{"  (F)", 51, fast.cueDelayMs}));
    EXPECT_EQ(facts::RecordIn(file, 2), facts::kDefaultRecord);
}

// Whether the player leaves with a close or with N, a save that is refused is
// reported and the program ends after its OK: nothing is left asking.
class LeavingTest : public GameTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LeavingTest, ASaveThatFailsWhileLeavingIsReportedAndTheProgramStillEnds) {
    const bool byClose = GetParam();
    std::filesystem::create_directory(scratch_.Path() / "hiscores.dat");
    uint64_t okAt = 0;
    // Each box is read for a moment only.
    sim.onMessageBox = [&](const platform::SimSystem::MessageBoxShown& box) {
        okAt = box.us / 1000 + 10;
        sim.Tap(okAt, 0x0D);
    };
    if (byClose)
        player.closeAt = Player::Place::Menu;
    else
        player.plan = [](int) { return Player::Answer::Late; };
    Play();
    // By N the game's entry saved first, and failed, too.
    ASSERT_EQ(sim.messageBoxes.size(), byClose ? 2u : 3u);
    EXPECT_EQ(sim.messageBoxes.back().text, "File access denied.");
    EXPECT_EQ(sim.messageBoxes.back().flags, platform::kMbIconError | platform::kMbOk);
    EXPECT_EQ(player.gameOverScreens, byClose ? 0 : 1);
    // The box is read for a moment, then the program ends.
    EXPECT_LT(sim.NowMsExact() - okAt, 50u) << "the program should end after the OK, with no close";
    EXPECT_GE(Find({.kind = Kind::TimerEnd, .value = 2}), 0);
    EXPECT_GE(Find(Kind::DisplayClose), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTest, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "ByAClose" : "ByN"; });

TEST_F(GameTest, ACloseRequestWhileAMessageBoxIsUpIsTheBoxsAndTheGameGoesOn) {
    // A table cut short gives a box at set-up.
    std::ofstream(scratch_.Path() / "hiscores.dat", std::ios::binary) << std::string(300, '\3');
    sim.onMessageBox = [this](const platform::SimSystem::MessageBoxShown& box) {
        if (box.caption == "Pelnorx") {
            sim.Tap(box.us / 1000 + 100, platform::VK_RETURN);
            return;
        }
        sim.CloseRequest(sim.NowMsExact());
        platform::Events().Gather();
    };
    player.plan = [](int) { return Player::Answer::Late; };
    Play();
    ASSERT_EQ(sim.messageBoxes.size(), 2u);
    EXPECT_EQ(player.gameOverScreens, 1) << "the game should be played to its end";
    EXPECT_EQ(player.lossScreens, 1);
}

// Nothing reads the input during playback: a click made then is dropped by
// the answer phase's first poll, but a press still held as the answer phase
// begins is taken there, at the pointer's position then.
struct PlaybackPressCase {
    const char* what;
    bool heldIntoTheAnswer;
};

void PrintTo(const PlaybackPressCase& c, std::ostream* os) {
    *os << c.what;
}

class PlaybackPressTest : public GameTest,
                          public ::testing::WithParamInterface<PlaybackPressCase> {};

TEST_P(PlaybackPressTest, OnlyAPressStillHeldCountsAsTheFirstAnswer) {
    const bool held = GetParam().heldIntoTheAnswer;
    player.plan = [](int level) {
        return level == 1 ? Player::Answer::Correct : Player::Answer::Late;
    };
    uint64_t pressAt = 0;
    player.onAnswerPhase = [&](int level, uint64_t now) {
        if (level == 2) {
            if (held) sim.KeyUp(sim.NowMsExact() + 10, platform::VK_LBUTTON);
            return;
        }
        // Level 2's playback starts after the echo, the caption and its 750 ms pause.
        pressAt = now + 1250;
        if (!held) {
            sim.Click(pressAt, facts::PadNumber(kSequence[0]).Centre());
            return;
        }
        // Pressed on another pad, then moved onto the first pad of level 2 while held.
        sim.MoveTo(pressAt, facts::PadNumber(kSequence[0] % 4 + 1).Centre());
        sim.KeyDown(pressAt, platform::VK_LBUTTON);
        sim.MoveTo(pressAt + 100, facts::PadNumber(kSequence[0]).Centre());
    };
    Play();
    EXPECT_EQ(Unit1::unit.Level, 2);
    EXPECT_FALSE(LossSaysWrongPad())
        << "the press should be taken where the pointer is as the answer begins";
    // The press did begin inside level 2's playback: between its first light and its last.
    uint64_t firstLit = 0, lastLit = 0;
    int lightsSeen = 0;
    bool wasLit = false;
    for (const auto& f : sim.frames) {
        bool lit = false;
        for (const facts::Pad& p : facts::kPads) lit = lit || f.palette[p.index] == p.lit;
        if (lit && !wasLit && ++lightsSeen >= 3 && lightsSeen <= 4)
            (lightsSeen == 3 ? firstLit : lastLit) = f.us;
        wasLit = lit;
    }
    EXPECT_LT(firstLit, pressAt * 1000);
    EXPECT_GT(lastLit, pressAt * 1000);
    // Level 1's cue and echo, level 2's two cues, and an echo in level 2's answer if taken.
    EXPECT_EQ(lightsSeen, held ? 5 : 4)
        << (held ? "the held press should be taken as level 2's first answer"
                 : "the click should be dropped: no echo in level 2");
}

INSTANTIATE_TEST_SUITE_P(
    Presses, PlaybackPressTest,
    ::testing::Values(PlaybackPressCase{"a click made during playback is dropped", false},
                      PlaybackPressCase{"a press held into the answer phase is taken", true}),
    ByWhat());

// A prompt ends with its own answers alone: the speed menu with the main
// keyboard's 1, 2 or 3, the start prompt with either mouse button, the replay
// prompt with Y or N.
struct PromptInputCase {
    const char* what;
    Player::Place place;
    int code;   // a key, or a mouse button (1 left, 2 right)
    bool ends;  // whether the prompt ends with it
};

void PrintTo(const PromptInputCase& c, std::ostream* os) {
    *os << c.what;
}

class PromptInputTest : public GameTest, public ::testing::WithParamInterface<PromptInputCase> {};

TEST_P(PromptInputTest, APromptEndsWithItsOwnAnswersAlone) {
    const PromptInputCase& c = GetParam();
    player.plan = [](int) { return Player::Answer::Late; };
    uint64_t inputAt = 0, answerAt = 0;
    player.beforeAnswer = [&](Player::Place place, uint64_t now) {
        if (place != c.place || inputAt) return;
        inputAt = now + 50;
        answerAt = now + Player::kSecondThoughtMs;
        sim.Tap(inputAt, c.code);
    };
    Play();
    ASSERT_GT(inputAt, 0u) << "the player never got there";
    // The first thing the program did after the input.
    size_t next = 0;
    while (next < sim.calls.size() && sim.callUs[next] <= inputAt * 1000) ++next;
    ASSERT_LT(next, sim.calls.size());
    const uint64_t nextMs = sim.callUs[next] / 1000;
    if (c.ends)
        EXPECT_LT(nextMs, inputAt + 50) << "the prompt should end at once; it went on until "
                                        << nextMs << " ms (" << sim.calls[next] << ")";
    else
        EXPECT_GE(nextMs, answerAt) << "the prompt should wait for its own answer at " << answerAt
                                    << " ms; at " << nextMs << " ms came " << sim.calls[next];
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PromptInputTest,
    ::testing::Values(
        PromptInputCase{"a keypad 1 at the speed menu", Player::Place::Menu, platform::VK_NUMPAD1,
                        false},
        PromptInputCase{"a 4 at the speed menu", Player::Place::Menu, '4', false},
        PromptInputCase{"a key at the start prompt", Player::Place::StartPrompt, 'A', false},
        PromptInputCase{"the right button at the start prompt", Player::Place::StartPrompt,
                        platform::VK_RBUTTON, true},
        PromptInputCase{"another key at the replay prompt", Player::Place::GameOver, 'A', false}),
    ByWhat());

}  // namespace
