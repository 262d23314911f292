// Every test on the simulated machine starts from a fresh machine and fresh
// unit state.
#pragma once

#include <gtest/gtest.h>

#include "platform/sim/sim_system.h"

class SimTest : public ::testing::Test {
protected:
    SimTest();
    ~SimTest() override;

    // The position of the first log line equal to `line` at or after `from`,
    // or -1.
    int Find(const std::string& line, int from = 0) const;

    // The intro cannot play here: once its failure box shows, its window is
    // closed with the window manager's close, as a person would.
    void CloseTheIntroAfterItsBox();

    platform::SimSystem sim;
};
