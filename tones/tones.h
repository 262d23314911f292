// The pads' tones: note messages on channel 1 through the main window's port.
#pragma once

#include <cstdint>

namespace Unit1 {

// Starts one tone; it sounds until the next TonesOff or until the port closes.
void ToneOn(int32_t note);
// Selects cursor 1, then ends the four pads' tones, sounding or not.
void TonesOff();

}  // namespace Unit1
