// Loads or saves the high-score table in a folder, for the tests that must run
// as an unprivileged user (permission bits do not bind the superuser).
//   morvane_scores_helper load|save <folder> [failing write]
// save loads first, as the game does, then saves a table of its own; with a
// failing write, that write of the save fails with ENOSPC.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/app/application.h"
#include "framework/rtl/file_io.h"
#include "highscores/HighScores.h"
#include "machines/sim/sim_system.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || chdir(argv[2]) != 0) return 2;
    const std::string command = argv[1];
    platform::SimSystem sim;
    platform::SetMachine(&sim);
    platform::TApplication app;
    platform::Application = &app;
    Unit1::LoadHighScores();
    if (command == "load") {
        for (int i = 1; i <= Unit1::kScoreEntries; ++i)
            std::printf("%d %s %d %d\n", i, Unit1::scores.ScoreNames[i].Text().c_str(),
                        Unit1::scores.ScoreLevels[i], Unit1::scores.ScoreDelays[i]);
    }
    for (const auto& box : sim.messageBoxes) std::printf("box %s\n", box.text.c_str());
    if (command == "save") {
        if (argc == 4) {
            const int failing = std::atoi(argv[3]);
            platform::rtl::SetWriteFault([failing, writes = 0](int, size_t) mutable {
                return ++writes == failing ? ENOSPC : 0;
            });
        }
        for (int i = 1; i <= Unit1::kScoreEntries; ++i) {
            Unit1::scores.ScoreNames[i].Assign("saved");
            Unit1::scores.ScoreLevels[i] = static_cast<uint8_t>(20 - i);
            Unit1::scores.ScoreDelays[i] = 10;
        }
        try {
            Unit1::SaveHighScores();
            std::printf("saved\n");
        } catch (const platform::rtl::EInOutError& e) {
            std::printf("error %s\n", e.what());
            if (!e.Reason().empty()) std::printf("reason %s\n", e.Reason().c_str());
        }
    } else if (command != "load") {
        return 2;
    }
    platform::Application = nullptr;
    platform::SetMachine(nullptr);
    return 0;
}
