#include "tests/sim_fixture.h"

#include "game/Unit1.h"
#include "platform/app/events.h"

SimTest::SimTest() {
    platform::SetMachine(&sim);
    platform::Events().Reset();
    Unit1::unit = Unit1::UnitState{};
}

SimTest::~SimTest() {
    Unit1::unit = Unit1::UnitState{};
    platform::Events().Reset();
    platform::SetMachine(nullptr);
}

int SimTest::Find(const std::string& line, int from) const {
    for (size_t i = static_cast<size_t>(from); i < sim.log.size(); ++i)
        if (sim.log[i] == line) return static_cast<int>(i);
    return -1;
}
