// The MIDI synthesiser of the real machine: FluidSynth with the system's General
// MIDI soundfont, rendering into the machine's shared audio output.
#pragma once

#include <memory>
#include <string>

#include "platform/system/system.h"

namespace platform {

// The system's General MIDI soundfont on Debian.
inline constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

// Throws SystemError when no soundfont, synth or audio device can be had.
std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio);
std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio, const std::string& soundfont);

}  // namespace platform
