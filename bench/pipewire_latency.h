// Note-on to the tone's first sample at the desktop's sound server: PipeWire
// run headless in a private runtime folder (its own D-Bus session bus,
// WirePlumber, its PulseAudio server) with a null sink that
// bench_pipewire_watch listens to on the graph's own clock. The game's
// synthesiser and the floor's bare tone each play through SDL as a desktop's
// player would; the goal is the device's buffer as its sources are asked for
// it plus the graph's period as the sink ran it. Also the gaps of silence a
// stream that missed its cycle leaves at the sink.
#pragma once

#include <string>

namespace bench {

// Prints the figures; says so and returns when PipeWire cannot be run.
void PrintPipeWireLatency(const std::string& floor);

}  // namespace bench
