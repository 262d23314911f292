// A small program driving the real machine by commands on stdin, one per line,
// answering on stdout, so that tests can check each service on a real X server.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "e2e/probe_io.h"
#include "e2e/probe_pattern.h"
#include "framework/dialogs/message_box.h"
#include "machines/sdl/sdl_system.h"

using namespace platform;
using e2e::Reply;

namespace {

// These words are what the tests compare the "events" lines against, so changing one here means
// changing it there too.
const char* KindName(InputEvent::Kind k) {
    switch (k) {
        case InputEvent::Kind::KeyDown:
            return "down";
        case InputEvent::Kind::KeyUp:
            return "up";
        case InputEvent::Kind::PointerMove:
            return "move";
        case InputEvent::Kind::Text:
            return "text";
        case InputEvent::Kind::CloseRequest:
            return "close";
        case InputEvent::Kind::EndSession:
            return "end";
    }
    return "?";
}

Palette ToPalette(const std::array<e2e::ProbeColour, 256>& colours) {
    Palette p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = {colours[i].r, colours[i].g, colours[i].b};
    return p;
}

}  // namespace

// Runs one command at a time against a single machine: the lambda does the work, replies itself,
// and its return value tells ServeCommands whether the command was answered, unknown or the last.
int main() {
    const std::unique_ptr<SdlSystem> machine = e2e::StartMachine();
    if (!machine) return 2;
    // Only a raw pointer is handed over; main keeps ownership, and the machine outlives the
    // command loop. It is set before the loop because RunMessageBox is given no machine.
    SetMachine(machine.get());
    e2e::ServeCommands([&](const std::string& cmd, std::istringstream& in) {
        if (cmd == "open") {
            // A bare "open" keeps 640 by 480, since reading from an exhausted stream leaves the
            // variables untouched.
            int w = 640, h = 480;
            in >> w >> h;
            machine->OpenDisplay(w, h);
            // This is the size in game pixels: the tests expect "ok 640 480" even on a 1280 x 1024
            // screen.
            const Point s = machine->ScreenSize();
            Reply("ok " + std::to_string(s.x) + " " + std::to_string(s.y) + " " +
                  machine->RendererName() + " " + (machine->SelfPaced() ? "paced" : "vsync"));
        } else if (cmd == "present") {
            const auto pixels = e2e::ProbePattern();
            machine->Present(pixels.data(), e2e::kProbeWidth, ToPalette(e2e::ProbePalette(false)));
            Reply("ok");
        } else if (cmd == "grid") {
            e2e::ProbePatch patch;
            in >> patch.x0 >> patch.y0 >> patch.x1 >> patch.y1;
            const auto pixels = e2e::ProbeGrid(patch);
            machine->Present(pixels.data(), e2e::kProbeWidth, ToPalette(e2e::ProbeGridPalette()));
            Reply("ok");
        } else if (cmd == "palette") {
            // Sends colours without pixels, so the test can see the frame already shown change its
            // palette.
            machine->UpdatePalette(ToPalette(e2e::ProbePalette(true)));
            Reply("ok");
        } else if (cmd == "warp") {
            // Game pixels, not screen pixels: with a 1280 x 960 box 32 rows down, "warp 100 50" is
            // expected at screen (201, 133).
            Point p;
            in >> p.x >> p.y;
            machine->WarpPointer(p);
            Reply("ok");
        } else if (cmd == "pos") {
            const Point p = machine->PointerPosition();
            Reply("pos " + std::to_string(p.x) + " " + std::to_string(p.y));
        } else if (cmd == "confine") {
            // Right and bottom lie outside the area: "confine 8 8 624 464" lets the pointer reach
            // 623, 463 at most.
            Rect r;
            in >> r.left >> r.top >> r.right >> r.bottom;
            machine->ConfinePointer(r);
            Reply("ok");
        } else if (cmd == "unconfine") {
            machine->ConfinePointer(std::nullopt);
            Reply("ok");
        } else if (cmd == "cursor") {
            CursorImage image;
            image.hotX = image.hotY = 16;
            // Draws along row 16, from index 512, so that the line runs through the hot spot's
            // row.
            for (int i = 0; i < CursorImage::kSize; ++i) image.pixels[16 * 32 + i] = 2;
            machine->SetCursor(&image);
            Reply("ok");
        } else if (cmd == "arrow") {
            machine->SetCursor(nullptr);
            Reply("ok");
        } else if (cmd == "overlay") {
            Overlay o;
            // The colour is read in hex, but the switch must follow the four decimal numbers, or a
            // width of 50 would be read as 80.
            uint32_t argb = 0;
            in >> o.x >> o.y >> o.width >> o.height >> std::hex >> argb;
            o.argb.assign(size_t(o.width) * o.height, argb);
            machine->SetOverlay(&o);
            Reply("ok");
        } else if (cmd == "nooverlay") {
            machine->SetOverlay(nullptr);
            Reply("ok");
        } else if (cmd == "events") {
            std::vector<InputEvent> events;
            machine->PollEvents(events);
            for (const InputEvent& e : events) {
                std::string s = KindName(e.kind);
                // Mouse buttons come this way too, as "down 1" for the left one.
                if (e.kind == InputEvent::Kind::KeyDown || e.kind == InputEvent::Kind::KeyUp) {
                    s += " " + std::to_string(e.vk);
                } else if (e.kind == InputEvent::Kind::PointerMove) {
                    s += " " + std::to_string(e.pos.x) + " " + std::to_string(e.pos.y);
                } else if (e.kind == InputEvent::Kind::Text) {
                    s += " " + e.text;
                }
                Reply(s);
            }
            // Sent even when nothing was queued, as the tests read lines up to this one.
            Reply("end");
        } else if (cmd == "msgbox") {
            uint32_t flags = 0;
            in >> std::hex >> flags;
            std::string text;
            // Takes the rest of the line, so the text may hold spaces.
            std::getline(in >> std::ws, text);
            // Must come before the call, which returns only once the box is dismissed; the tests
            // wait for this line before they press Return.
            Reply("showing");
            RunMessageBox(text, "Probe", flags);
            Reply("ok");
        } else if (cmd == "clipboard") {
            std::string text = machine->ClipboardText();
            // A reply is one line, so each line break becomes a backslash and an n. The search
            // resumes at the backslash and cannot match its own replacement.
            for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;)
                text.replace(at, 1, "\\n");
            Reply("clipboard " + text);
        } else if (cmd == "refresh") {
            Reply("refresh " + std::to_string(machine->RefreshRate()));
        } else if (cmd == "closedisplay") {
            machine->CloseDisplay();
            Reply("ok");
        } else if (cmd == "quit") {
            Reply("ok");
            return e2e::Served::Quit;
        } else {
            return e2e::Served::Unknown;
        }
        return e2e::Served::Answered;
    });
    return 0;
}
