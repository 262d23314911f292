// Reviewed pictures in tests/golden/: a test's PNG compared byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fails the test when png differs from tests/golden/<name>.png, writing what
// was drawn to <name>.actual.png in the working folder. With
// MORVANE_UPDATE_GOLDEN set it writes the golden file instead and skips.
void ExpectSameAsGolden(const std::string& name, const std::vector<uint8_t>& png);
