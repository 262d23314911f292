// The program's side of the synthesiser module: loading it from beside the
// program, with its soundfont, on a thread of its own, and the MIDI devices it
// makes, each holding the module for as long as it lives.
#pragma once

#include <future>
#include <memory>

#include "machine_interface/system/system.h"

namespace platform {

struct SynthModule;

class SynthPreparation {
public:
    // Begins loading the module and a synthesiser for that rate.
    explicit SynthPreparation(int sampleRate);
    ~SynthPreparation();  // waits for the load
    SynthPreparation(const SynthPreparation&) = delete;
    SynthPreparation& operator=(const SynthPreparation&) = delete;

    // Waits for the load, then attaches the synthesiser to audio's output.
    // Once only; throws SystemError when the module, the soundfont, the
    // synthesiser or the audio device cannot be had.
    std::unique_ptr<MidiDevice> Open(System& audio);

private:
    std::future<std::shared_ptr<SynthModule>> module_;
};

}  // namespace platform
