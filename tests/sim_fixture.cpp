#include "tests/sim_fixture.h"

#include <iostream>
#include <sstream>

#include "framework/app/events.h"
#include "framework/app/screen.h"
#include "framework/app/winapi.h"
#include "framework/dialogs/message_box.h"
#include "highscores/HighScores.h"
#include "input/winmouse2.h"
#include "machine_interface/system/virtual_keys.h"
#include "unit1/Unit1.h"

namespace {

void ResetUnits() {
    platform::Events().Reset();
    Unit1::unit = Unit1::UnitState{};
    Unit1::scores = Unit1::HighScoreState{};
    winmouse2::unit = winmouse2::UnitState{};
    platform::Screen->Reset();
}

}  // namespace

SimSession::SimSession(platform::SimSystem& sim) {
    platform::SetMachine(&sim);
    ResetUnits();
    platform::SetMessageBox(platform::RunMessageBox);
    // Someone reads each box for a tenth of a second and presses Return.
    sim.onMessageBox = [machine = &sim](const platform::SimSystem::MessageBoxShown& box) {
        machine->Tap(box.us / 1000 + 100, platform::VK_RETURN);
    };
}

SimSession::~SimSession() {
    platform::SetMessageBox(nullptr);
    ResetUnits();
    platform::SetMachine(nullptr);
}

int SimTest::Find(Kind kind, int from) const {
    for (size_t i = static_cast<size_t>(from); i < sim.calls.size(); ++i)
        if (sim.calls[i].kind == kind) return static_cast<int>(i);
    return -1;
}

int SimTest::Find(const platform::SimCall& call, int from) const {
    for (size_t i = static_cast<size_t>(from); i < sim.calls.size(); ++i)
        if (sim.calls[i] == call) return static_cast<int>(i);
    return -1;
}

void SimTest::TearDown() {
    if (!HasFailure()) return;
    // A game presents thousands of frames: a run of equal calls is one line.
    std::ostringstream out;
    for (size_t i = 0; i < sim.calls.size();) {
        size_t end = i + 1;
        while (end < sim.calls.size() && sim.calls[end] == sim.calls[i]) ++end;
        out << "  #" << i << " at " << sim.callUs[i] / 1000 << " ms: " << sim.calls[i];
        if (end - i > 1)
            out << " (" << end - i << " times, until " << sim.callUs[end - 1] / 1000 << " ms)";
        out << "\n";
        i = end;
    }
    std::cout << "The simulated machine's record:\n" << out.str() << std::flush;
}

void SimTest::CloseTheIntroAfterItsBox() {
    sim.onMessageBox = [this](const platform::SimSystem::MessageBoxShown& box) {
        // Someone reads each box and presses Return; after the intro's, they
        // close the intro's window (the newest one that is not the box's).
        sim.Tap(sim.NowMsExact() + 100, platform::VK_RETURN);
        if (box.text != "Can't play demo.avi!") return;
        for (auto it = sim.windows.rbegin(); it != sim.windows.rend(); ++it)
            if (!it->second.settings.box) {
                sim.CloseRequest(sim.NowMsExact() + 200, it->first);
                break;
            }
    };
}
