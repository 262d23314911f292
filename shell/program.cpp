#include "shell/program.h"

#include <cstdio>
#include <optional>
#include <string>

#include "framework/app/application.h"
#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "framework/dialogs/message_box.h"
#include "framework/gdi/font.h"
#include "framework/rtl/exceptions.h"
#include "framework/rtl/file_io.h"
#include "graph/Graph.h"
#include "input/winmouse2.h"
#include "shell/data_folder.h"
#include "unit1/Form1.h"

namespace shell {

namespace {
// All floating-point exceptions masked, extended precision, round to nearest.
constexpr uint16_t kControlWord = 0x133F;

// Looked for once a run.
std::optional<bool> fontsFound;
}  // namespace

// In short lines: the window system's box does not wrap them.
std::string MissingFaceText(const platform::MissingFace& missing) {
    std::string text = "Can't find the font " + missing.installed;
    if (missing.installed != missing.face) text += " (for " + missing.face + ")";
    text += ",\nnor any other to write the game's texts in.";
    if (!missing.package.empty())
        text += "\nIt comes with the Debian package " + missing.package + ".";
    return text;
}

void TellMissingFace(const platform::MissingFace& missing, const std::string& title) {
    const std::string text = MissingFaceText(missing);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    platform::Machine().ShowSystemMessage({text, title, platform::kMbIconError});
}

bool FontsFound() {
    if (!fontsFound) {
        // The boxes' face, then the one the game writes its screens in.
        const auto missing = platform::FirstMissingFace(
            {platform::DefaultCanvasLogFont().FaceName(), Graph::DefaultFaces[0]});
        if (missing)
            TellMissingFace(*missing, platform::Application ? platform::Application->Title()
                                                            : std::string("morvane"));
        fontsFound = !missing;
    }
    return *fontsFound;
}

int RunProgram(bool inDataFolder) {
    platform::Set8087CW(kControlWord);
    platform::rtl::IgnoreFileSizeSignal();
    platform::SetMessageBox(platform::RunMessageBox);
    int status = 0;
    {
        platform::TApplication application;
        platform::Application = &application;
        application.Initialize();
        if (inDataFolder) {
            try {
                EnterDataFolder();
            } catch (const platform::Exception& e) {
                if (FontsFound())
                    application.ShowException(e);
                else
                    std::fprintf(stderr, "%s: %s\n", application.Title().c_str(),
                                 platform::ErrorBoxText(e).c_str());
                status = 1;
            }
        }
        if (status == 0) {
            application.CreateForm(Unit1::Form1);
            platform::Set8087CW(kControlWord);
            application.Run();
            // Without fonts the main window's creation told the player and ended.
            if (fontsFound == false) status = 1;
        }
        // The application's forms are destroyed as it goes.
    }
    EndProgram();
    return status;
}

void EndProgram() {
    fontsFound.reset();
    platform::Application = nullptr;
    Unit1::Form1 = nullptr;
    // The input layer's finalization: the pointer goes free at program end.
    winmouse2::Finalize();
    platform::Events().Reset();
    platform::SetMessageBox(nullptr);
}

}  // namespace shell
