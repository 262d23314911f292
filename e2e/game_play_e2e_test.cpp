// A whole game played as a person plays it: watch the machine's cues on the
// screen, click them back, lose on purpose, enter a name, decline another game,
// then read the high-score file the program left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "e2e/game_screen.h"
#include "e2e/harness.h"
#include "tests/game_facts.h"
#include "tests/support/scratch_folder.h"

namespace e2e {
namespace {

size_t Differing(const Image& a, const Image& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        n += !(a.pixels[i] == b.pixels[i]);
    return n;
}

void Sleep(milliseconds d) {
    std::this_thread::sleep_for(d);
}

void Shot(const Image& image, const std::string& name) {
    // One set of pictures for each way of pressing: the test's name ends with it.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    image.SavePng(
        ArtifactPath("game_play_" + test.substr(test.find('/') + 1) + "_" + name + ".png"));
}

// Pressed as a person does, each press held until the game shows it took it;
// or tapped: every press and its release sent back to back, as a touchpad's
// tap or a tool sends them, which the game must take press for press.
enum class Presses { Held, Tapped };

class GamePlay : public ::testing::TestWithParam<Presses> {};

TEST_P(GamePlay, ThreeLevelsALossANameAndTheHighScoreFile) {
    const bool tapped = GetParam() == Presses::Tapped;
    const milliseconds hold = tapped ? milliseconds(0) : XServer::kHold;
    const ScratchFolder folder("e2e-play");
    const std::filesystem::path& dir = folder.Path();

    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME}, dir.string(), {}, false});
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(30000)));
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1"));

    Image shown = server.CaptureUntil(
        [](const Image& i) { return CountIn(i, 200, 85, 340, 120, White) > 50; },
        milliseconds(15000));
    Shot(shown, "1_menu");
    ASSERT_GT(CountIn(shown, 200, 85, 340, 120, White), 50u) << "no speed menu";

    const facts::Speed& medium = facts::kSpeeds[1];
    if (tapped) {
        server.TapKey(facts::KeyText(medium), hold);
        shown = server.CaptureUntil([](const Image& i) { return AllDim(i); }, milliseconds(10000));
    } else {
        shown = server.HoldKeyUntil(
            facts::KeyText(medium), [](const Image& i) { return AllDim(i); }, milliseconds(10000));
    }
    Shot(shown, "2_board");
    ASSERT_TRUE(AllDim(shown)) << "no board after choosing medium";

    server.MovePointer(600, 440);
    // The yellow speed label shows that the game took the start; held, the
    // button is held until then.
    const auto started = [](const Image& i) { return CountIn(i, 10, 45, 200, 75, Yellow) > 20; };
    if (tapped) {
        server.Click(1, hold);
        shown = server.CaptureUntil(started, milliseconds(10000));
    } else {
        shown = server.HoldButtonUntil(1, started, milliseconds(10000));
    }
    ASSERT_TRUE(started(shown)) << "the start press was not taken";

    std::vector<int> previous;
    for (size_t level = 1; level <= 3; ++level) {
        const std::vector<int> cues = WatchCues(server, level, milliseconds(15000), shown);
        Shot(shown, "3_level" + std::to_string(level) + "_played");
        ASSERT_EQ(cues.size(), level) << "cues seen at level " << level;
        ASSERT_TRUE(std::equal(previous.begin(), previous.end(), cues.begin()))
            << "the sequence did not grow by one at level " << level;
        previous = cues;

        for (size_t i = 0; i < cues.size(); ++i) {
            if (i) Sleep(milliseconds(350));
            const int pad = cues[i];
            server.MovePointer(kPads[pad].x, kPads[pad].y);
            server.Click(1, hold);
            const Image echo = server.CaptureUntil([pad](const Image& im) { return Lit(im, pad); },
                                                   milliseconds(1000));
            ASSERT_TRUE(Lit(echo, pad)) << "no echo of pad " << pad + 1 << " at level " << level;
        }
        shown = server.CaptureUntil([](const Image& i) { return !AnyLit(i); }, milliseconds(2000));
        ASSERT_FALSE(AnyLit(shown)) << "a pad stayed lit after level " << level;
    }

    const std::vector<int> cues = WatchCues(server, 4, milliseconds(15000), shown);
    Shot(shown, "4_level4_played");
    ASSERT_EQ(cues.size(), 4u);
    ASSERT_TRUE(std::equal(previous.begin(), previous.end(), cues.begin()));

    const Image lost = server.CaptureUntil(
        [](const Image& i) { return CountIn(i, 0, 385, 640, 420, Red) > 50; }, milliseconds(10000));
    Shot(lost, "5_lost");
    ASSERT_GT(CountIn(lost, 0, 385, 640, 420, Red), 50u) << "no loss screen";

    // A click ends the loss screen however late the game looks: it keeps presses.
    server.Click(1, hold);
    shown = server.CaptureUntil([&](const Image& i) { return Differing(i, lost) > 1000; },
                                milliseconds(10000));
    Shot(shown, "6_name_dialog");
    ASSERT_GT(Differing(shown, lost), 1000u) << "no name dialog";
    Sleep(milliseconds(300));

    server.Key("Shift_L", true);
    server.TapKey("t", hold);
    server.Key("Shift_L", false);
    for (const char* k : {"e", "s", "s"}) server.TapKey(k, hold);
    Sleep(milliseconds(300));
    Shot(server.Capture(), "7_name_typed");
    server.TapKey("Return", hold);

    // The table in the middle and the replay prompt below it, both yellow; the
    // speed caption, yellow too, sits outside these boxes.
    auto gameOver = [](const Image& i) {
        return CountIn(i, 180, 95, 400, 345, Yellow) > 200 &&
               CountIn(i, 0, 385, 640, 420, Yellow) > 50;
    };
    shown = server.CaptureUntil(gameOver, milliseconds(10000));
    Shot(shown, "8_game_over");
    ASSERT_TRUE(gameOver(shown)) << "no high-score table with its replay prompt";

    if (tapped) {
        server.TapKey("n", hold);
        EXPECT_EQ(game->Wait(milliseconds(10000)), std::optional<int>(0));
    } else {
        server.Key("n", true);
        EXPECT_EQ(game->Wait(milliseconds(10000)), std::optional<int>(0));
        server.Key("n", false);
    }

    std::ifstream in(dir / "hiscores.dat", std::ios::binary);
    ASSERT_TRUE(in) << "no hiscores.dat in " << dir;
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    const facts::ScoreRecord tess{"Tess" + std::string(medium.tag), 4, medium.cueDelayMs};
    EXPECT_EQ(facts::RecordIn(file, 1), tess);
    for (int k = 2; k <= facts::kRecords; ++k)
        EXPECT_EQ(facts::RecordIn(file, k), facts::kDefaultRecord) << "record " << k;
}

INSTANTIATE_TEST_SUITE_P(Presses, GamePlay, ::testing::Values(Presses::Held, Presses::Tapped),
                         [](const auto& param) {
                             return param.param == Presses::Held ? "Held" : "Tapped";
                         });

}  // namespace
}  // namespace e2e
