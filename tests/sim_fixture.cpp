#include "tests/sim_fixture.h"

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

int SimTest::Find(const std::string& line, int from) const {
    for (size_t i = static_cast<size_t>(from); i < sim.log.size(); ++i)
        if (sim.log[i] == line) return static_cast<int>(i);
    return -1;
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
