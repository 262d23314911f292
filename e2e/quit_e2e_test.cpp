// Leaving the game with Alt+F4 on a private X server: at any moment the
// process ends with status 0 and hiscores.dat holds what N would have saved
// (a decided result entered);
// after a display that failed, a window stays that Alt+F4 closes; after a
// save refused at N, the program ends with the box's OK; nothing it started
// stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "e2e/harness.h"
#include "tests/game_facts.h"
#include "tests/support/processes.h"
#include "tests/support/scratch_folder.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

std::vector<char> Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A full table at medium speed, levels 29 down to 20.
std::vector<char> Table() {
    const facts::Speed& medium = facts::kSpeeds[1];
    std::vector<facts::ScoreRecord> records;
    for (int i = 1; i <= facts::kRecords; ++i)
        records.push_back({"Player " + std::to_string(i) + medium.tag, 30 - i, medium.cueDelayMs});
    const std::string bytes = facts::TableBytes(records);
    return {bytes.begin(), bytes.end()};
}

// Whether pad n shows its colour at its centre.
bool PadShows(const Image& i, int n, platform::Rgb colour) {
    return i.At(facts::PadNumber(n).Centre().x, facts::PadNumber(n).Centre().y) == AsRgb8(colour);
}

// The game up to its speed menu; false when it does not get there.
bool StartToTheMenu(XServer& server, Process& game) {
    if (!PassTheIntro(server, game.Pid(), milliseconds(30000))) return false;
    if (!server.WaitForWindow(game.Pid(), milliseconds(10000), "Form1")) return false;
    return ShowsMenu(server.CaptureUntil(ShowsMenu, milliseconds(20000)));
}

enum class Moment { SpeedMenu, AnswerPhase };

struct QuitCase {
    Moment moment;
    bool windowManager;
};

std::string Name(const QuitCase& c) {
    return std::string(c.moment == Moment::SpeedMenu ? "speed_menu" : "answer_phase") +
           (c.windowManager ? "_openbox" : "_bare");
}
void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << Name(c);
}

class QuitOnX : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitOnX, AltF4EndsTheProgramAndKeepsTheTable) {
    const QuitCase& c = GetParam();
    ScratchFolder work("quit");
    const std::vector<char> table = Table();
    std::ofstream(work.Path() / "hiscores.dat", std::ios::binary)
        .write(table.data(), std::streamsize(table.size()));

    XServer server({640, 480, c.windowManager});
    auto game = server.Launch({{MORVANE_GAME}, work.Path().string(), {}, false});
    ASSERT_TRUE(StartToTheMenu(server, *game));
    if (c.moment == Moment::AnswerPhase) {
        server.TapKey(facts::KeyText(facts::kSpeeds[0]));
        const auto board = [](const Image& i) { return PadShows(i, 1, facts::PadNumber(1).dim); };
        ASSERT_TRUE(board(server.CaptureUntil(board, milliseconds(5000)))) << "no board";
        server.MovePointer(600, 440);
        server.Click();
        // Level 1 plays its one pad; once all are dim again the answers are due.
        auto anyLit = [&](const Image& i) {
            for (const facts::Pad& pad : facts::kPads)
                if (PadShows(i, pad.number, pad.lit)) return true;
            return false;
        };
        bool sawLit = false;
        const Image answer = server.CaptureUntil(
            [&](const Image& i) {
                if (anyLit(i)) sawLit = true;
                return sawLit && !anyLit(i);
            },
            milliseconds(10000));
        std::this_thread::sleep_for(milliseconds(300));
        answer.SavePng(ArtifactPath("quit_" + Name(c) + ".png"));
        ASSERT_TRUE(sawLit) << "no playback";
    }
    PressAltF4(server);
    EXPECT_EQ(game->Wait(milliseconds(5000)), std::optional<int>(0));
    EXPECT_EQ(Read(work.Path() / "hiscores.dat"), table) << "saved as N saves an unchanged table";
}

INSTANTIATE_TEST_SUITE_P(Moments, QuitOnX,
                         ::testing::Values(QuitCase{Moment::SpeedMenu, false},
                                           QuitCase{Moment::SpeedMenu, true},
                                           QuitCase{Moment::AnswerPhase, false},
                                           QuitCase{Moment::AnswerPhase, true}),
                         [](const auto& param) { return Name(param.param); });

// After a display that cannot be had: its box, then the window "Form1",
// which stays until Alt+F4 closes it, without a window manager.
TEST(FailureOnX, TheWindowAfterAFailedDisplayClosesWithAltF4) {
    ScratchFolder work("quit");
    // A screen with a palette leaves SDL no renderer for the display.
    XServer::Options options;
    options.depth = 8;
    XServer server(options);
    auto game = server.Launch({{MORVANE_GAME}, work.Path().string(), {}, false});
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(30000)));
    ASSERT_TRUE(AnswerBox(server, "morvane", milliseconds(10000))) << "no error box";
    const auto window = server.WaitForWindow(game->Pid(), milliseconds(5000), "Form1");
    ASSERT_TRUE(window);
    const XServer::Geometry g = server.WindowGeometry(*window);
    EXPECT_EQ(g.width, 644);
    EXPECT_EQ(g.height, 484);
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_TRUE(server.WaitForWindow(game->Pid(), milliseconds(0), "Form1")) << "still shown";
    EXPECT_TRUE(game->Running()) << "the window stays until it is closed";
    PressAltF4(server);
    EXPECT_EQ(game->Wait(milliseconds(5000)), std::optional<int>(0));
}

// Fast speed, the start press, then level 1 runs out of time: the loss screen.
bool ToTheLossScreen(XServer& server, Process& game) {
    if (!StartToTheMenu(server, game)) return false;
    server.TapKey(facts::KeyText(facts::kSpeeds[2]));
    server.CaptureUntil([](const Image& i) { return PadShows(i, 1, facts::PadNumber(1).dim); },
                        milliseconds(5000));
    server.MovePointer(600, 440);
    server.Click();
    // The loss message, red, on the prompt row under the board.
    const Rgb8 red{255, 0, 0};
    const auto lost = [&](const Image& i) {
        for (int x = facts::kBoardTopLeft.x; x < facts::kBoardBottomRight.x; ++x)
            if (i.At(x, facts::kPromptRowY + 8) == red) return true;
        return false;
    };
    return lost(server.CaptureUntil(lost, milliseconds(10000)));
}

// Alt+F4 as a hand types it at the loss screen of a result that earns a
// place: Alt, then F4 a moment later. Alt alone does not end the screen, so
// the close reaches the game there and it ends as N does, the result entered
// as the name dialog's Cancel enters it.
class LossScreenAltF4 : public ::testing::TestWithParam<int> {};

TEST_P(LossScreenAltF4, EndsTheProgramWithinASecondAndSavesAsN) {
    ScratchFolder work("quit");
    XServer server({640, 480, false});
    auto game = server.Launch({{MORVANE_GAME}, work.Path().string(), {}, false});
    ASSERT_TRUE(ToTheLossScreen(server, *game)) << "no loss screen";
    server.Key("Alt_L", true);
    std::this_thread::sleep_for(milliseconds(GetParam()));
    server.Key("F4", true);
    const auto ended = game->Wait(milliseconds(1000));
    server.Key("F4", false);
    server.Key("Alt_L", false);
    EXPECT_EQ(ended, std::optional<int>(0)) << "still running a second after F4";
    // The lost level 1 leads the default table, under the blank name.
    const std::vector<char> file = Read(work.Path() / "hiscores.dat");
    ASSERT_EQ(file.size(), facts::kScoreFileBytes);
    const facts::Speed& fast = facts::kSpeeds[2];
    EXPECT_EQ(facts::RecordIn(file, 1),
              (facts::ScoreRecord{std::string(" ") + fast.tag, 1, fast.cueDelayMs}));
    for (int k = 2; k <= facts::kRecords; ++k)
        EXPECT_EQ(facts::RecordIn(file, k), facts::kDefaultRecord) << "record " << k;
}

INSTANTIATE_TEST_SUITE_P(Gaps, LossScreenAltF4, ::testing::Values(150, 400), [](const auto& param) {
    return "F4After" + std::to_string(param.param) + "ms";
});

// A save refused at N (a read-only file in a read-only folder, as a user who
// may not write them): its box, and after its OK the program ends, the file
// as it was.
TEST(FailureOnX, ARefusedSaveAtNEndsTheProgramAfterItsBox) {
    ScratchFolder work("quit");
    const fs::path file = work.Path() / "hiscores.dat";
    const std::vector<char> table = Table();
    std::ofstream(file, std::ios::binary).write(table.data(), std::streamsize(table.size()));
    fs::permissions(file, fs::perms(0444));
    fs::permissions(work.Path(), fs::perms(0555));
    // Permission bits do not bind the superuser: the game runs as nobody then,
    // from a copy it may reach.
    const ScratchFolder program("quit-program");
    std::vector<std::string> argv = {MORVANE_GAME};
    if (geteuid() == 0)
        argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                CopyForAnyUser(MORVANE_GAME, program.Path().string())};
    XServer server({640, 480, false});
    auto game =
        server.Launch({argv, work.Path().string(), {{"HOME", work.Path().string()}}, false});
    ASSERT_TRUE(ToTheLossScreen(server, *game)) << "no loss screen";
    // Level 1 earns no place in this table: Space, then the replay prompt.
    server.TapKey("space");
    const Rgb8 yellow{255, 255, 0};
    const auto asks = [&](const Image& i) {
        for (int x = 150; x < 500; ++x)
            if (i.At(x, 408) == yellow) return true;
        return false;
    };
    ASSERT_TRUE(asks(server.CaptureUntil(asks, milliseconds(5000)))) << "no replay prompt";
    server.TapKey("n");
    // The display is still up: the box is drawn over the game, caption bar and all.
    const Rgb8 caption{0, 0, 128};
    const auto boxShown = [&](const Image& i) {
        return std::count(i.pixels.begin(), i.pixels.end(), caption) > 1000;
    };
    ASSERT_TRUE(boxShown(server.CaptureUntil(boxShown, milliseconds(5000)))) << "no error box";
    EXPECT_TRUE(game->Running()) << "the box waits for its OK";
    server.TapKey("Return");
    EXPECT_EQ(game->Wait(milliseconds(2000)), std::optional<int>(0))
        << "still running after the OK";
    EXPECT_EQ(Read(file), table);
    fs::permissions(work.Path(), fs::perms(0755));
}

// Without a session bus the libraries the game uses would start one
// (dbus-launch --autolaunch), whose daemon stays for as long as the X server
// runs: the game starts none. This process takes in whatever the game leaves
// behind, so that nothing left can hide.
TEST(LeftoversOnX, NothingOutlivesTheGame) {
    if (std::system("command -v dbus-launch >/dev/null") != 0)
        GTEST_SKIP() << "dbus-launch (dbus-x11) is not installed: no bus would be started";
    ScratchFolder work("leftovers"), runtime("leftovers-runtime");
    XServer server({640, 480, false});
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct Unreap {
        ~Unreap() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } unreap;
    const std::vector<pid_t> before = ChildrenOf();
    // No bus named, and none where the session's own would be.
    auto game = server.Launch(
        {{MORVANE_GAME},
         work.Path().string(),
         {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", runtime.Path().string()}},
         false});
    ASSERT_TRUE(StartToTheMenu(server, *game));
    PressAltF4(server);
    ASSERT_EQ(game->Wait(milliseconds(5000)), std::optional<int>(0));
    std::vector<std::string> left;
    for (const pid_t pid : ChildrenOf()) {
        if (std::find(before.begin(), before.end(), pid) != before.end()) continue;
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        std::string command;
        std::getline(cmdline, command, '\0');
        if (StateOf(pid) != 'Z') {
            left.push_back(command);
            kill(pid, SIGKILL);
        }
        waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front();
}

}  // namespace
}  // namespace e2e
