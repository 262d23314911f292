// The real machine on a Wayland desktop of two outputs of different refresh
// rates, natively and through XWayland: the display paces its frames by the
// refresh of the output it shows on (the focused one), not by SDL's first
// display's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/wayland_harness.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Output = Compositor::Output;

struct Case {
    const char* name;
    bool native;
    std::vector<Output> outputs;
    int focused;
    int expectedHz;
    // Then moved by the compositor to this output, whose rate it takes: -1 stays.
    int movedTo = -1;
    int movedHz = 0;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class WaylandRefresh : public ::testing::TestWithParam<Case> {};

TEST_P(WaylandRefresh, IsTheRefreshOfTheOutputTheDisplayShowsOn) {
    const Case& c = GetParam();
    // sway waits 20 s, not 200 ms, for a window to answer a configure: one
    // that never answers is neither shown nor told its output here.
    Compositor desktop({c.outputs, c.focused, std::string("refresh_") + c.name + "_", 20000});
    auto probe =
        desktop.Launch({{CopyForAnyUser(MORVANE_SDL_PROBE, desktop.HomeFolder() + "/probe")},
                        desktop.HomeFolder(),
                        {},
                        true},
                       c.native);
    auto read = [&] { return probe->ReadLine(milliseconds(5000)).value_or("<no answer>"); };
    auto command = [&](const std::string& line) {
        probe->WriteLine(line);
        return read();
    };
    ASSERT_EQ(read(), "ready");
    // As the game's intro does, a window before the display: natively the
    // compositor puts it on the focused output, and the display follows it.
    ASSERT_EQ(command("msgbox 0 Before the display"), "showing");
    // Dismissed once it shows: the compositor has placed it then, and told it
    // its output before the key.
    const Output& focused = desktop.OutputAt(c.focused);
    const Output middle{focused.x + focused.width / 2 - 20, focused.y + focused.height / 2 - 20, 40,
                        40};
    const Image box = desktop.CaptureUntil(
        middle, [](const Image& i) { return i.CountOther(kEmpty) == i.pixels.size(); },
        milliseconds(3000));
    ASSERT_EQ(box.CountOther(kEmpty), box.pixels.size())
        << "the box before the display is not shown on the focused output";
    desktop.TapKey("Return");
    ASSERT_EQ(read(), "ok") << "the box before the display was not dismissed";
    const std::string opened = command("open 640 480");
    ASSERT_EQ(opened.rfind("ok", 0), 0u) << opened;
    // SDL may learn the output only while pumping.
    auto refreshBecomes = [&](int hz) {
        std::string refresh;
        const std::string want = "refresh " + std::to_string(hz);
        for (const auto end = Clock::now() + milliseconds(3000); Clock::now() < end;) {
            probe->WriteLine("events");
            for (std::string line = read(); line != "end" && line != "<no answer>"; line = read()) {
            }
            refresh = command("refresh");
            if (refresh == want) break;
            std::this_thread::sleep_for(milliseconds(50));
        }
        return refresh;
    };
    EXPECT_EQ(refreshBecomes(c.expectedHz), "refresh " + std::to_string(c.expectedHz));
    if (c.movedTo >= 0) {
        desktop.Command("[title=\"Morvane\"] move container to output HEADLESS-" +
                        std::to_string(c.movedTo + 1));
        EXPECT_EQ(refreshBecomes(c.movedHz), "refresh " + std::to_string(c.movedHz))
            << "after the move to the other output";
    }
    EXPECT_EQ(command("quit"), "ok");
}

// The focused output's rate differs from the first output's either way round.
const Output kSmall60{0, 0, 1366, 768, 60}, kLargeRight30{1366, 0, 1920, 1080, 30};
const Output kSmall30{0, 0, 1366, 768, 30}, kLargeRight60{1366, 0, 1920, 1080, 60};

INSTANTIATE_TEST_SUITE_P(
    Sway, WaylandRefresh,
    ::testing::Values(
        Case{"XWaylandOnThe30HzSecond", false, {kSmall60, kLargeRight30}, 1, 30},
        Case{"XWaylandOnThe60HzSecond", false, {kSmall30, kLargeRight60}, 1, 60},
        Case{"NativeOnThe30HzSecond", true, {kSmall60, kLargeRight30}, 1, 30},
        Case{"NativeOnThe60HzSecond", true, {kSmall30, kLargeRight60}, 1, 60},
        Case{"XWaylandMovedToThe60HzFirst", false, {kSmall60, kLargeRight30}, 1, 30, 0, 60},
        Case{"NativeMovedToThe60HzFirst", true, {kSmall60, kLargeRight30}, 1, 30, 0, 60}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace e2e
