// The answer phase's confinement in the real game: whatever the mouse does
// while the game waits for a press, the pointer stays in the game area
// (x 8-623, y 8-463 of the game's picture), and the click on a pad that
// follows is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "e2e/game_screen.h"
#include "e2e/harness.h"
#include "tests/support/scratch_folder.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// One monitor of that size, or two side by side: 1366 x 768 at (0, 0) and
// that size right of it, the pointer on the second when the game starts.
struct Desktop {
    int width, height;
    bool windowManager;
    bool twoMonitors = false;
};
constexpr int kFirstMonitorW = 1366, kFirstMonitorH = 768;

std::string Name(const testing::TestParamInfo<Desktop>& info) {
    const Desktop& d = info.param;
    return std::string(d.twoMonitors ? "second_of_two_" : "") + std::to_string(d.width) + "x" +
           std::to_string(d.height) + (d.windowManager ? "_openbox" : "_bare");
}

class Confinement : public testing::TestWithParam<Desktop> {};

// What the player does before each press: absolute moves to the screen's
// corners, then relative moves far past each edge.
struct Move {
    const char* what;
    bool relative;
    int x, y;  // absolute: a corner as 0 or 1 of each axis; relative: the step
};
const Move kMoves[] = {
    {"to the top left corner", false, 0, 0},    {"to the top right corner", false, 1, 0},
    {"to the bottom left corner", false, 0, 1}, {"to the bottom right corner", false, 1, 1},
    {"far past the left edge", true, -8000, 0}, {"far past the right edge", true, 8000, 0},
    {"far past the top edge", true, 0, -8000},  {"far past the bottom edge", true, 0, 8000},
};

TEST_P(Confinement, HoldsThroughTheAnswerPhaseAndEveryClickOnAPadIsTaken) {
    const Desktop& d = GetParam();
    const ScratchFolder folder("e2e-confine");
    const int screenW = d.twoMonitors ? kFirstMonitorW + d.width : d.width;
    const int screenH = d.twoMonitors ? std::max(kFirstMonitorH, d.height) : d.height;
    XServer server({screenW, screenH, d.windowManager});
    GameView view = GameView::For(d.width, d.height);
    if (d.twoMonitors) {
        server.SetMonitors(
            {{0, 0, kFirstMonitorW, kFirstMonitorH}, {kFirstMonitorW, 0, d.width, d.height}});
        view.x0 += kFirstMonitorW;
        server.MovePointer(kFirstMonitorW + d.width / 2, d.height / 2);
    }
    auto game = server.Launch({{MORVANE_GAME}, folder.Path().string(), {}, false});
    // The intro is centred on the monitor the game starts on.
    const auto intro = server.WaitForWindow(game->Pid(), milliseconds(10000), "Video Intro");
    ASSERT_TRUE(intro);
    const XServer::Geometry shown = server.WindowGeometry(*intro);
    const int home = d.twoMonitors ? kFirstMonitorW : 0;
    EXPECT_NEAR(shown.x + shown.width / 2, home + d.width / 2, 1) << "the intro's centre";
    EXPECT_NEAR(shown.y + shown.height / 2, d.height / 2, 1) << "the intro's centre";
    ASSERT_TRUE(PassTheIntro(server, game->Pid(), milliseconds(30000)));
    const auto form1 = server.WaitForWindow(game->Pid(), milliseconds(10000), "Form1");
    ASSERT_TRUE(form1);

    const auto menu = [&](const Image& i) {
        return CountIn(i, 200, 85, 340, 120, White, view) > 50;
    };
    ASSERT_TRUE(menu(server.CaptureUntil(menu, milliseconds(15000)))) << "no speed menu";
    const auto board = [&](const Image& i) { return AllDim(i, view); };
    ASSERT_TRUE(board(server.HoldKeyUntil("2", board, milliseconds(10000)))) << "no board";
    const auto [startX, startY] = view.OnScreen(600, 440);
    server.MovePointer(startX, startY);
    // Full screen on the monitor it started on.
    EXPECT_EQ(server.WindowGeometry(*form1), (XServer::Geometry{home, 0, d.width, d.height}));
    const auto started = [&](const Image& i) {
        return CountIn(i, 10, 45, 200, 75, Yellow, view) > 20;
    };
    ASSERT_TRUE(started(server.HoldButtonUntil(1, started, milliseconds(10000))))
        << "the start press was not taken";

    // The first time the pointer is seen outside the area after a move.
    const auto outside = [&]() -> std::optional<std::pair<int, int>> {
        const auto [x, y] = view.GamePixelAt(server.PointerPosition());
        if (x >= 8 && x <= 623 && y >= 8 && y <= 463) return std::nullopt;
        return std::pair{x, y};
    };
    size_t next = 0;
    Image lastBoard;
    for (size_t level = 1; next < std::size(kMoves); ++level) {
        const std::vector<int> cues =
            WatchCues(server, level, milliseconds(15000), lastBoard, view);
        if (cues.size() != level)
            lastBoard.SavePng(ArtifactPath("confinement_" + Name({d, 0}) + "_missed_cue.png"));
        ASSERT_EQ(cues.size(), level) << "cues seen at level " << level;
        for (size_t i = 0; i < cues.size() && next < std::size(kMoves); ++i, ++next) {
            const Move& m = kMoves[next];
            if (m.relative) {
                server.MovePointerBy(m.x, m.y);
            } else {
                server.MovePointer(m.x * (screenW - 1), m.y * (screenH - 1));
            }
            auto seen = outside();
            // Over a good part of the press's time limit, as the game polls.
            for (int sample = 0; sample < 20 && !seen; ++sample) {
                std::this_thread::sleep_for(milliseconds(15));
                seen = outside();
            }
            EXPECT_FALSE(seen) << "after the move " << m.what << " the pointer was at game pixel ("
                               << seen->first << ", " << seen->second << ")";
            const int pad = cues[i];
            const auto [px, py] = view.OnScreen(kPads[pad].x, kPads[pad].y);
            server.MovePointer(px, py);
            server.Click();
            const Image echo = BoardUntil(
                server, view, [&](const Image& im) { return Lit(im, pad, view); },
                milliseconds(1000));
            ASSERT_TRUE(Lit(echo, pad, view)) << "the click on pad " << pad + 1
                                              << " after the move " << m.what << " was not taken";
            std::this_thread::sleep_for(milliseconds(250));  // the echo's lit time
        }
        if (next < std::size(kMoves)) {
            lastBoard = BoardUntil(
                server, view, [&](const Image& i) { return !AnyLit(i, view); }, milliseconds(2000));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, Confinement,
                         testing::Values(Desktop{640, 480, false}, Desktop{640, 480, true},
                                         Desktop{1366, 768, false}, Desktop{1366, 768, true},
                                         Desktop{1920, 1080, false}, Desktop{1920, 1080, true},
                                         Desktop{1920, 1080, false, true},
                                         Desktop{1920, 1080, true, true}),
                         Name);

}  // namespace
}  // namespace e2e
