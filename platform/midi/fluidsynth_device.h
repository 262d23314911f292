// The MIDI synthesiser of the real machine: FluidSynth with the system's General
// MIDI soundfont, rendering into the machine's shared audio output.
#pragma once

#include <memory>

#include "platform/system/system.h"

namespace platform {

// Throws SystemError when no soundfont, synth or audio device can be had.
std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio);

}  // namespace platform
