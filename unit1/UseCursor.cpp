/*
 * Fills the cursor table entry before selecting it, because SetCursor is given only the number.
 */
#include "unit1/UseCursor.h"

#include "framework/app/screen.h"

namespace Unit1 {

void UseCursor(uint32_t n) {
    const auto number = static_cast<int32_t>(n);
    platform::Screen->Cursors[number] = platform::LoadCursor(platform::HInstance, n);
    platform::Screen->SetCursor(number);
}

}  // namespace Unit1
