// A whole program run on the simulated machine, played by the scripted player
// in a folder of its own, with a fixed sequence of pads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/game_player.h"
#include "tests/sim_fixture.h"
#include "tests/support/scratch_folder.h"

constexpr uint32_t NoteOn(int note) {
    return 0x640091u | static_cast<uint32_t>(note) << 8;
}
constexpr uint32_t NoteOff(int note) {
    return 0x640081u | static_cast<uint32_t>(note) << 8;
}

// A fixed, varied sequence of pads: 1 3 2 4 4 1 ...
inline constexpr std::array<uint8_t, 6> kFixedSequence = {1, 3, 2, 4, 4, 1};

// Runs the program to its end, or until the player's budget is spent.
void PlayProgram();

class GameTest : public SimTest {
protected:
    GameTest();

    void Play() { PlayProgram(); }
    std::vector<uint8_t> ScoreFile() const;
    // Red loss text left of x 230 is the wrong-pad message; the time-up one starts at 240.
    bool LossSaysWrongPad() const;

    static constexpr const std::array<uint8_t, 6>& kSequence = kFixedSequence;
    size_t drawn_ = 0;
    ScratchFolder scratch_{"game", ScratchFolder::Enter::Yes};
    Player player{sim};
};
