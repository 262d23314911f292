// The game's unit-level state, shared by the game flow, the pads, the level
// loop and the high scores.
#pragma once

#include <memory>

#include "graph/Graph.h"

namespace Unit1 {

struct UnitState {
    std::unique_ptr<Graph::TPgraph> Pgraph;
};

// One instance for the run; a test starts from a fresh one.
extern UnitState unit;

}  // namespace Unit1
