// The module's entries over the FluidSynth device.
#include "machines/fluidsynth/synth_module.h"

#include <memory>

#include "machines/fluidsynth/fluidsynth_device.h"
#include "machines/fluidsynth/loaded_synth.h"

namespace {

// What the opaque handle points to. The soundfont's path goes with the synthesiser because opening
// may have to load it again at the device's rate.
struct Loaded {
    std::string soundfont;
    std::unique_ptr<platform::LoadedSynth> synth;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* morvane_synth_load(int rate, std::string* error) {
    try {
        auto loaded = std::make_unique<Loaded>();
        loaded->soundfont = platform::ChosenSoundfont();
        loaded->synth = platform::LoadSynthesiser(loaded->soundfont, rate);
        // The caller owns the handle from here and must pass it to exactly one of the other two
        // entries.
        return loaded.release();
    } catch (const std::exception& e) {
        *error = e.what();
        return nullptr;
    }
}

__attribute__((visibility("default"))) platform::MidiDevice* morvane_synth_open(
    platform::System* audio, void* handle, std::string* error) {
    // Takes ownership back at once, so the handle is freed on success and failure alike.
    const std::unique_ptr<Loaded> loaded(static_cast<Loaded*>(handle));
    try {
        return platform::OpenFluidSynthDevice(*audio, std::move(loaded->synth), loaded->soundfont)
            .release();
    } catch (const std::exception& e) {
        *error = e.what();
        return nullptr;
    }
}

__attribute__((visibility("default"))) void morvane_synth_discard(void* handle) {
    delete static_cast<Loaded*>(handle);
}
}
