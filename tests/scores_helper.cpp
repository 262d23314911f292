// Loads or saves the high-score table in a folder, for the tests that must run
// as an unprivileged user (permission bits do not bind the superuser).
//   morvane_scores_helper load|save <folder>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "highscores/HighScores.h"
#include "platform/app/application.h"
#include "platform/rtl/file_io.h"
#include "platform/sim/sim_system.h"

int main(int argc, char** argv) {
    if (argc != 3 || chdir(argv[2]) != 0) return 2;
    const std::string command = argv[1];
    platform::SimSystem sim;
    platform::SetMachine(&sim);
    platform::TApplication app;
    platform::Application = &app;
    if (command == "load") {
        Unit1::LoadHighScores();
        for (int i = 1; i <= Unit1::kScoreEntries; ++i)
            std::printf("%d %s %d %d\n", i, Unit1::scores.ScoreNames[i].Text().c_str(),
                        Unit1::scores.ScoreLevels[i], Unit1::scores.ScoreDelays[i]);
        for (const auto& box : sim.messageBoxes) std::printf("box %s\n", box.text.c_str());
    } else if (command == "save") {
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
        }
    } else {
        return 2;
    }
    platform::Application = nullptr;
    platform::SetMachine(nullptr);
    return 0;
}
