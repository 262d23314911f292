// The MIDI synthesiser of the real machine: FluidSynth with the system's General
// MIDI soundfont, rendering into the machine's shared audio output.
#pragma once

#include <memory>
#include <string>

#include "machine_interface/system/system.h"

namespace platform {

// Debian's General MIDI soundfonts: the small one the tones' loudness is set
// for, and the system's default, which another soundfont may take over.
inline constexpr const char* kTimGm6mbSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
inline constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

// The rate the real machine asks of its audio device; a synth loaded for another
// rate than the device gives is loaded again.
inline constexpr int kUsualSampleRate = 48000;

// TimGM6mb when it is installed, else the system's default.
std::string ChosenSoundfont();

struct LoadedSynth;

// A synthesiser with the soundfont loaded for that rate; throws SystemError.
std::unique_ptr<LoadedSynth> LoadSynthesiser(const std::string& soundfont, int rate);

// Throws SystemError when no soundfont, synth or audio device can be had.
std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio);
std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio, const std::string& soundfont);
// Takes the loaded synthesiser, loaded again from soundfont if the device's rate differs.
std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio, std::unique_ptr<LoadedSynth> loaded,
                                                 const std::string& soundfont);

}  // namespace platform
