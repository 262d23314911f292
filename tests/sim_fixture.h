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

    platform::SimSystem sim;
};
