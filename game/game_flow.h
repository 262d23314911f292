// The game's screen as every game starts from it.
#pragma once

#include "unit1/Form1.h"

namespace Unit1 {

// Hides the pointer, ties the input layer to the display, makes the drawing
// device, builds the palette from the pictures plus the game's entries and
// loads the pictures into pages 1 and 2.
void PrepareScreen(TForm1& form);

}  // namespace Unit1
