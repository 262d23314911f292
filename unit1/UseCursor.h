// The cursor switch of the game.
#pragma once

#include <cstdint>

namespace Unit1 {

// Loads cursor resource n, enters it in the screen's table under n and makes
// it current; the pointer changes only when n was not current already.
void UseCursor(uint32_t n);

}  // namespace Unit1
