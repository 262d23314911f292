/*
 * Compares a PNG with its golden file as raw bytes, never as decoded pixels, so a change in the
 * encoding alone fails as surely as a changed picture.
 */
#include "tests/golden_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/png_writer.h"

void ExpectSameAsGolden(const std::string& name, const std::vector<uint8_t>& png) {
    const std::string golden = std::string(MORVANE_SOURCE_DIR) + "/tests/golden/" + name + ".png";
    // The variable's presence decides: even a value of 0 rewrites the file.
    if (std::getenv("MORVANE_UPDATE_GOLDEN")) {
        testpng::WriteFile(golden, png);
        GTEST_SKIP() << "wrote " << golden;
    }
    const std::vector<uint8_t> expected = testpng::ReadFile(golden);
    ASSERT_FALSE(expected.empty()) << golden << " is missing";
    if (png != expected) {
        const std::string actual = name + ".actual.png";
        testpng::WriteFile(actual, png);
        FAIL() << "the rendering differs from " << golden << "; see " << actual;
    }
}
