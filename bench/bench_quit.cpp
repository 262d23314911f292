// How long the game takes to end after Alt+F4: the real program on a private
// X server (without and with openbox), quit at its speed menu; the time from
// the key to the process's exit (saving the table, closing the port, the
// display and the windows) on the real clock, min / median / max in ms over
// a few runs. A timed program, not a test: the figure is printed.
//
// Run, from the build folder:
//   bench/bench_quit [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "tests/support/scratch_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// One run: start the game, pass its intro, wait for the menu, Alt+F4; the
// milliseconds from the key to the exit, or a negative value when it failed.
double QuitOnce(bool windowManager) {
    ScratchFolder work("bench_quit");
    e2e::XServer server({640, 480, windowManager});
    auto game = server.Launch({{MORVANE_GAME}, work.Path().string(), {}, false});
    if (!e2e::PassTheIntro(server, game->Pid(), e2e::milliseconds(30000))) return -1;
    if (!e2e::ShowsMenu(server.CaptureUntil(e2e::ShowsMenu, e2e::milliseconds(20000)))) return -1;
    const auto start = Clock::now();
    server.Key("Alt_L", true);
    server.Key("F4", true);
    const std::optional<int> status = game->Wait(e2e::milliseconds(10000));
    const auto end = Clock::now();
    server.Key("F4", false);
    server.Key("Alt_L", false);
    if (status != std::optional<int>(0)) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    for (const bool windowManager : {false, true}) {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            const double t = QuitOnce(windowManager);
            if (t < 0) {
                std::printf("%s: run %d did not end with status 0\n",
                            windowManager ? "openbox" : "bare", i + 1);
                return 1;
            }
            ms.push_back(t);
        }
        std::sort(ms.begin(), ms.end());
        std::printf(
            "Alt+F4 at the speed menu to exit, %s: min %.1f ms, median %.1f ms, max %.1f ms (%d "
            "runs)\n",
            windowManager ? "openbox" : "no window manager", ms.front(), ms[ms.size() / 2],
            ms.back(), runs);
    }
    return 0;
}
