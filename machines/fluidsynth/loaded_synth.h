// A synthesiser with its soundfont loaded, as the device and the module's
// entries hold it.
#pragma once

#include <fluidsynth.h>

namespace platform {

struct LoadedSynth {
    ~LoadedSynth() {
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int rate = 0;
};

}  // namespace platform
