#pragma once

#include <cstdint>
#include <string>

namespace Unit1 {

// The decimal digits of n, with a leading minus for a negative n.
void NumText(int32_t n, std::string& text);

}  // namespace Unit1
