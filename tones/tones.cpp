/*
 * Sends the pads' tones as MIDI notes; without a main window both calls send nothing, though
 * TonesOff still switches the cursor.
 */
#include "tones/tones.h"

#include "unit1/Form1.h"
#include "unit1/UseCursor.h"

namespace Unit1 {

namespace {

constexpr uint8_t kChannel = 1;
constexpr uint8_t kVelocity = 100;
// TonesOff ends just these notes, so a new pad note must be added here.
constexpr uint8_t kPadNotes[] = {45, 48, 50, 52};

}  // namespace

void ToneOn(int32_t note) {
    if (!Form1) return;
    Form1->mout1->NoteOn(kChannel, static_cast<uint8_t>(note), kVelocity);
}

void TonesOff() {
    UseCursor(1);
    if (!Form1) return;
    for (const uint8_t note : kPadNotes) Form1->mout1->NoteOff(kChannel, note, kVelocity);
}

}  // namespace Unit1
