// The session's end on a private X server, as a logout brings it: SIGTERM at
// the replay prompt or the loss screen ends the game within a second with
// every game in hiscores.dat, and a server gone at the prompt leaves the game's entry
// there too, the program saying so on its standard error.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "e2e/game_screen.h"
#include "e2e/harness.h"
#include "tests/game_facts.h"
#include "tests/support/scratch_folder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<unsigned char> Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

facts::ScoreRecord Entry(const std::string& name) {
    const facts::Speed& fast = facts::kSpeeds[2];
    return {name + fast.tag, 1, fast.cueDelayMs};
}

enum class Moment { ReplayPrompt, LossScreen };

class SigtermOnX : public ::testing::TestWithParam<Moment> {};

// After one game and Y, the second played to the replay prompt (its result
// already saved) or to its loss screen (decided, not yet entered: the signal
// enters it as the name dialog's Cancel would).
TEST_P(SigtermOnX, EndsWithinASecondWithBothGamesSaved) {
    const bool atPrompt = GetParam() == Moment::ReplayPrompt;
    ScratchFolder work("session-end");
    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME}, work.Path().string(), {}, false});
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(30000)));
    ASSERT_TRUE(PlayToTheReplayPrompt(server, "a"));
    server.TapKey("y");
    Image lost;
    ASSERT_TRUE(atPrompt ? PlayToTheReplayPrompt(server, "b") : PlayToTheLossScreen(server, lost));
    // To the game alone, as a session's end sends it to each of its programs.
    const auto sent = Clock::now();
    ASSERT_EQ(kill(game->Pid(), SIGTERM), 0);
    const auto ended = game->Wait(milliseconds(1000));
    EXPECT_EQ(ended, std::optional<int>(128 + SIGTERM))
        << "still running a second after SIGTERM, or ended otherwise";
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
    std::printf("SIGTERM to the process's end: %lld ms\n", static_cast<long long>(took.count()));
    const std::vector<unsigned char> file = Read(work.Path() / "hiscores.dat");
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    // Equal results: the later one ranks after the earlier.
    EXPECT_EQ(facts::RecordIn(file, 1), Entry("a"));
    EXPECT_EQ(facts::RecordIn(file, 2), Entry(atPrompt ? "b" : " "));
    for (int k = 3; k <= facts::kRecords; ++k)
        EXPECT_EQ(facts::RecordIn(file, k), facts::kDefaultRecord) << "record " << k;
}

INSTANTIATE_TEST_SUITE_P(Moments, SigtermOnX,
                         ::testing::Values(Moment::ReplayPrompt, Moment::LossScreen),
                         [](const auto& param) {
                             return param.param == Moment::ReplayPrompt ? "AtTheReplayPrompt"
                                                                        : "AtTheLossScreen";
                         });

// Ctrl+C in the terminal while the intro plays: the signal reaches the whole
// process group, the intro's decoder process too. The program ends within a
// second, before the game, with no box and no table written.
TEST(SessionEndOnX, CtrlCDuringTheIntroEndsTheProgramWithinASecond) {
    ScratchFolder work("session-end");
    const fs::path said = work.Path() / "stderr.txt";
    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME}, work.Path().string(), {}, false}, said.string());
    ASSERT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro"));
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_EQ(kill(-game->Pid(), SIGINT), 0);
    EXPECT_EQ(game->Wait(milliseconds(1000)), std::optional<int>(128 + SIGINT));
    EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "Form1")) << "the game never started";
    EXPECT_FALSE(fs::exists(work.Path() / "hiscores.dat"));
    std::ifstream in(said);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(text.find("Can't play"), std::string::npos)
        << "the decoder's end, which the signal brought, is no failure: " << text;
}

TEST(SessionEndOnX, TheServerGoneAtTheReplayPromptLeavesTheGameInTheFile) {
    ScratchFolder work("session-end");
    const fs::path said = work.Path() / "stderr.txt";
    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME}, work.Path().string(), {}, false}, said.string());
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(30000)));
    ASSERT_TRUE(PlayToTheReplayPrompt(server, "c"));
    server.Kill();
    EXPECT_EQ(game->Wait(milliseconds(2000)), std::optional<int>(1));
    std::ifstream in(said);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("the connection to the display was lost"), std::string::npos) << text;
    const std::vector<unsigned char> file = Read(work.Path() / "hiscores.dat");
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    EXPECT_EQ(facts::RecordIn(file, 1), Entry("c"));
    EXPECT_EQ(facts::RecordIn(file, 2), facts::kDefaultRecord);
}

}  // namespace
}  // namespace e2e
