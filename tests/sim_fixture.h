// Every test on the simulated machine starts from a fresh machine and fresh
// unit state.
#pragma once

#include <gtest/gtest.h>

#include "machines/sim/sim_system.h"

// For as long as it lives: sim is the machine, the units start afresh, and
// someone answers each message box.
class SimSession {
public:
    explicit SimSession(platform::SimSystem& sim);
    ~SimSession();
    SimSession(const SimSession&) = delete;
    SimSession& operator=(const SimSession&) = delete;
};

class SimTest : public ::testing::Test {
protected:
    // The position of the first log line equal to `line` at or after `from`,
    // or -1.
    int Find(const std::string& line, int from = 0) const;

    // The intro cannot play here: once its failure box shows, its window is
    // closed with the window manager's close, as a person would.
    void CloseTheIntroAfterItsBox();

    platform::SimSystem sim;
    SimSession session_{sim};
};
