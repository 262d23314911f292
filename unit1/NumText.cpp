/*
 * Formats a number into the caller's string, replacing its old contents.
 */
#include "unit1/NumText.h"

namespace Unit1 {

void NumText(int32_t n, std::string& text) {
    text = std::to_string(n);
}

}  // namespace Unit1
