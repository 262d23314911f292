// The game proper: levels of a growing sequence, played back and repeated by
// the player press by press, up to the loss screen or the win fanfare.
#pragma once

#include <cstdint>
#include <string>

namespace Unit1 {

// Runs levels from unit.Level until the game is decided; leaves Level at 51
// after a win, else at the level that was lost.
void PlayLevels();
void ShowLoss(int32_t x, const std::string& message);

// The answer phase's wait, polling every millisecond: true with the position of
// a left press made within unit.AnswerLimit of the call, false once the limit
// has passed with none.
bool AwaitPress(int32_t& x, int32_t& y);

// A pad 1 to 4, uniformly, from a generator seeded once from the system's
// entropy source, or from the seed last given to SeedRandomPad.
uint8_t RandomPad();
void SeedRandomPad(uint32_t seed);

}  // namespace Unit1
