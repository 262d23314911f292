// The game's unit-level state, shared by the game flow, the pads, the level
// loop and the high scores.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graph/Graph.h"

namespace Unit1 {

struct UnitState {
    std::unique_ptr<Graph::TPgraph> Pgraph;
    // The speed of the game being played.
    int32_t CueDelay = 0;
    int32_t AnswerLimit = 0;
    std::string SpeedTag;
    // The level being played (51 after a win) and the pads of the sequence,
    // items 1 to Level; item 0 is the pad of the player's latest press.
    uint8_t Level = 0;
    std::array<uint8_t, 51> Sequence{};
    uint8_t CuePos = 0;
    uint8_t AnswerPos = 0;
    // NowMs at the start of the running wait.
    int32_t WaitStart = 0;
    uint8_t ReplyKey = 0;
    // The game is decided (lost, or won) and its result not yet entered: a
    // player who leaves now still gets it.
    bool ResultPending = false;
    // Where new pads come from; empty means the random source (tests fix it).
    std::function<uint8_t()> DrawPad;
};

// One instance for the run; a test starts from a fresh one.
extern UnitState unit;

}  // namespace Unit1
