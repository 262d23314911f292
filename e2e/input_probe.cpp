// Drives the input layer and the tones on the real machine by commands on
// stdin, one per line, answering on stdout.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "e2e/probe_io.h"
#include "framework/app/application.h"
#include "framework/app/pointer.h"
#include "input/winmouse2.h"
#include "machines/sdl/sdl_system.h"
#include "tones/tones.h"
#include "unit1/Form1.h"

using namespace platform;
using e2e::Reply;

namespace {

// Lets another process exercise the input layer and the tones through text commands. main starts
// the machine, installs it and the application object as the current ones, and passes
// ServeCommands a callback that picks a branch by the command word, reads arguments from the rest
// of the line and replies once. Answers with values are a label followed by Numbers, which puts a
// space before each value. State lasts between commands, so an area or a port set up by one is
// there for the next.
std::string Numbers(std::initializer_list<int32_t> values) {
    std::string s;
    for (const int32_t v : values) s += " " + std::to_string(v);
    return s;
}

}  // namespace

int main() {
    const std::unique_ptr<SdlSystem> machine = e2e::StartMachine();
    if (!machine) return 2;
    // Only a bare pointer is handed over; the unique_ptr keeps ownership and, declared before
    // application, outlives it.
    SetMachine(machine.get());
    TApplication application;
    Application = &application;
    e2e::ServeCommands([&](const std::string& cmd, std::istringstream& in) {
        if (cmd == "open") {
            machine->OpenDisplay(640, 480);
            Reply("ok");
        } else if (cmd == "key") {
            // A missing or non-numeric argument leaves 0, here and in the branches below.
            int vk = 0;
            in >> vk;
            Reply("word" + Numbers({GetAsyncKeyState(vk)}));
        } else if (cmd == "read") {
            int32_t b = 0, x = 0, y = 0;
            winmouse2::ReadMouse(b, x, y);
            Reply("mouse" + Numbers({b, x, y}));
        } else if (cmd == "press") {
            int32_t b = 0, c = 0, x = 0, y = 0;
            winmouse2::ReadButtonPress(0, b, c, x, y);
            Reply("press" + Numbers({b, c, x, y}));
        } else if (cmd == "area") {
            int32_t l = 0, r = 0, t = 0, b = 0;
            in >> l >> r >> t >> b;
            winmouse2::SetMouseArea(l, r, t, b);
            Reply("scale" + Numbers({winmouse2::unit.MouseScaleX, winmouse2::unit.MouseScaleY}));
        } else if (cmd == "move") {
            int32_t x = 0, y = 0;
            in >> x >> y;
            winmouse2::MoveMouse(x, y);
            Reply("ok");
        } else if (cmd == "pos") {
            POINT p;
            GetCursorPos(&p);
            Reply("pos" + Numbers({p.x, p.y}));
        } else if (cmd == "waitkey") {
            Reply("vk" + Numbers({winmouse2::WaitKey()}));
        } else if (cmd == "port") {
            // The form is created on the first request only; a repeated "port" activates the same
            // one again.
            if (!Unit1::Form1) Unit1::Form1 = new Unit1::TForm1(&application);
            Unit1::Form1->mout1->SetActive(true);
            Reply("ok");
        } else if (cmd == "tone") {
            int32_t note = 0;
            in >> note;
            Unit1::ToneOn(note);
            Reply("ok");
        } else if (cmd == "off") {
            Unit1::TonesOff();
            Reply("ok");
        } else if (cmd == "quit") {
            // The form exists only if "port" was sent, so a session with input commands alone
            // skips this.
            if (Unit1::Form1) Unit1::Form1->mout1->SetActive(false);
            winmouse2::Finalize();
            // The reply goes out before the loop ends, because the other side waits for an answer
            // to "quit" too.
            Reply("ok");
            return e2e::Served::Quit;
        } else {
            return e2e::Served::Unknown;
        }
        return e2e::Served::Answered;
    });
    // The global points at a local of main, so it is cleared before that object is destroyed.
    Application = nullptr;
    return 0;
}
