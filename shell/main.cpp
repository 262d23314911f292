#include <cstdio>

#include "platform/media/media_decoder.h"
#include "platform/sdl/sdl_system.h"
#include "resources/icon/icon.h"
#include "shell/program.h"

int main() {
    try {
        // The intro's decoders load while the machine sets up.
        platform::PreloadMediaDecoder();
        platform::SdlSystem machine;
        machine.SetIcon(resources::MainIcon().size, resources::MainIcon().argb);
        platform::SetMachine(&machine);
        const int status = shell::RunProgram();
        platform::SetMachine(nullptr);
        return status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "morvane: %s\n", e.what());
        return 1;
    }
}
