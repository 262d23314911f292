#include <cstdio>
#include <string_view>

#include "framework/media/decoder_client.h"
#include "machines/sdl/sdl_system.h"
#include "os/end_signals.h"
#include "os/library_path.h"
#include "os/program_file.h"
#include "resources/icon/icon.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    // The modules it loads later find their libraries through the search
    // path the loader read at the start: never in the current folder.
    platform::os::StartWithoutRelativeLibraryPath(argv);
    const bool inDataFolder = argc == 2 && std::string_view(argv[1]) == "--data-folder";
    if (argc > 1 && !inDataFolder) {
        std::fprintf(stderr, "usage: morvane [--data-folder]\n");
        return 2;
    }
    // Known before the data folder becomes the current one.
    platform::os::ProgramFile();
    // Ctrl+C, SIGTERM and a hang-up end the program as the player's leaving
    // does, the table saved; a second one ends it at once.
    platform::os::CatchEndSignals();
    try {
        // The intro's decoder process loads its libraries while this one sets up.
        platform::PreloadMediaDecoder();
        platform::SdlSystem machine;
        machine.SetIcon(resources::MainIcon().size, resources::MainIcon().argb);
        platform::SetMachine(&machine);
        const int status = shell::RunProgram(inDataFolder);
        platform::SetMachine(nullptr);
        // Ended by a signal, as the shell reports a process the signal killed.
        const int signal = platform::os::EndSignal();
        return signal ? 128 + signal : status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvane: %s\n", e.what());
        return 1;
    }
}
