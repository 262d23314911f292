// The synthesiser module, libmorvane_synth.so, beside the program: FluidSynth
// and the libraries it brings are loaded only once the program has a picture
// on the screen, and stay out of the program's own symbol scope. Its entries,
// which the module alone defines and the program finds by name.
#pragma once

#include <string>

#include "machine_interface/system/system.h"

extern "C" {

// Loads a synthesiser with the system's General MIDI soundfont for that
// rate: a handle for morvane_synth_open or morvane_synth_discard, or null
// with *error set.
void* morvane_synth_load(int rate, std::string* error);

// Takes the loaded synthesiser and attaches it to the machine's audio output:
// the MIDI device, or null with *error set.
platform::MidiDevice* morvane_synth_open(platform::System* audio, void* loaded, std::string* error);

// Frees a loaded synthesiser that was never opened.
void morvane_synth_discard(void* loaded);
}
