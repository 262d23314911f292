/*
 * Runs the whole program with its pads drawn from a fixed cycle, then answers questions about the
 * run from the score file and the recorded frames.
 */
#include "tests/game_fixture.h"

#include <fstream>
#include <iterator>

#include "framework/app/application.h"
#include "input/winmouse2.h"
#include "shell/program.h"
#include "tests/game_facts.h"
#include "unit1/Form1.h"
#include "unit1/Unit1.h"

GameTest::GameTest() {
    // The count runs on across levels and games, so the seventh draw is pad 1 again.
    Unit1::unit.DrawPad = [this] { return kSequence[drawn_++ % kSequence.size()]; };
}

void PlayProgram() {
    try {
        EXPECT_EQ(shell::RunProgram(), 0);
    } catch (const Player::OutOfTime&) {
        // The program was left where it waited; what it set up globally goes.
        platform::Application = nullptr;
        Unit1::Form1 = nullptr;
        winmouse2::Finalize();
    }
}

std::vector<uint8_t> GameTest::ScoreFile() const {
    std::ifstream in(scratch_.Path() / "hiscores.dat", std::ios::binary);
    // A file that cannot be opened reads as an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

bool GameTest::LossSaysWrongPad() const {
    for (const auto& f : sim.frames)
        for (int y = facts::kPromptRowY; y < facts::kPromptRowY + 20; ++y)
            for (int x = facts::kWrongPadMessageX - 6; x < facts::kTimeUpMessageX - 10; ++x)
                if (f.Index(x, y) == facts::kStaticRed) return true;
    return false;
}
