// The game itself, started as a player would start it, on a private X server.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

struct Screen {
    int width, height;
    bool windowManager;
};

std::string Name(const Screen& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) +
           (s.windowManager ? "_openbox" : "_bare");
}
void PrintTo(const Screen& s, std::ostream* os) {
    *os << Name(s);
}

class GameOnX : public ::testing::TestWithParam<Screen> {};

TEST_P(GameOnX, StartsToAnAllBlackScreenAndEndsOnClose) {
    const Screen& s = GetParam();
    XServer server({s.width, s.height, s.windowManager});
    auto game = server.Launch({{MORVANE_GAME}, MORVANE_E2E_WORKDIR, {}, false});
    const auto window = server.WaitForWindow(game->Pid(), milliseconds(10000));
    ASSERT_TRUE(window) << "no window; exit status " << game->Wait(milliseconds(0)).value_or(-1);

    const Rgb8 black{0, 0, 0};
    const Image shown = server.CaptureUntil(
        [&](const Image& i) { return i.CountOther(black) == 0; }, milliseconds(5000));
    const std::string shot = ArtifactPath("game_start_" + Name(s) + ".png");
    shown.SavePng(shot);
    EXPECT_EQ(shown.CountOther(black), 0u) << "see " << shot;

    server.RequestClose(*window);
    EXPECT_EQ(game->Wait(milliseconds(10000)), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Screens, GameOnX,
                         ::testing::Values(Screen{640, 480, false}, Screen{640, 480, true},
                                           Screen{1280, 1024, false}, Screen{1280, 1024, true}),
                         [](const auto& param) { return Name(param.param); });

}  // namespace
}  // namespace e2e
