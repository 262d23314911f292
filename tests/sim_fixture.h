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
    using Kind = platform::SimCall::Kind;
    // The position in the machine's record of the first call at or after
    // `from` of that kind, or equal to `call` field by field; -1 if none.
    int Find(Kind kind, int from = 0) const;
    int Find(const platform::SimCall& call, int from = 0) const;
    // A failed test shows the record, one call a line with its virtual time.
    void TearDown() override;

    // The intro cannot play here: once its failure box shows, its window is
    // closed with the window manager's close, as a person would.
    void CloseTheIntroAfterItsBox();

    platform::SimSystem sim;
    SimSession session_{sim};
};
