// Note-on to the tone's first sample at the desktop's sound server: PipeWire
// run headless in a private runtime folder (its own D-Bus session bus,
// WirePlumber, its PulseAudio server) with a null sink that a capture stream
// of the floor's watches. The game's synthesiser and the floor's bare tone
// each play through SDL as a desktop's player would.
#pragma once

#include <string>

namespace bench {

// Prints the figures; says so and returns when PipeWire cannot be run.
void PrintPipeWireLatency(const std::string& floor);

}  // namespace bench
