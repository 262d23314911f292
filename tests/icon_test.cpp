// MAINICON: the embedded design and the reading of icon text pictures.
#include <gtest/gtest.h>

#include <string>

#include "resources/icon/icon.h"

namespace {

// Each value is 0xAARRGGBB with the alpha byte at FF, so a pixel must be fully opaque as well as
// the right colour to compare equal.
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kBlue = 0xFF0000FF,
                   kGreen = 0xFF00FF00, kCyan = 0xFF00FFFF, kMagenta = 0xFFFF00FF;

// Pixels lie row by row from the top left: with size 32, (16, 2) is index 2 * 32 + 16 = 80.
// Nothing is range-checked here, so callers assert the size first.
uint32_t At(const resources::IconImage& icon, int x, int y) {
    return icon.argb[size_t(y * icon.size + x)];
}

// Across either axis the 32 pixels split into 1 white, 1 black, 14 + 14 of quadrant, 1 black and 1
// white. The quadrants therefore cover 2 to 15 and 16 to 29.
TEST(MainIcon, BorderFrameAndFourPadQuadrantsOf14Pixels) {
    const resources::IconImage& icon = resources::MainIcon();
    ASSERT_EQ(icon.size, 32);
    ASSERT_EQ(icon.argb.size(), 32u * 32u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(At(icon, i, 0), kWhite) << i;
        EXPECT_EQ(At(icon, i, 31), kWhite) << i;
        EXPECT_EQ(At(icon, 0, i), kWhite) << i;
        EXPECT_EQ(At(icon, 31, i), kWhite) << i;
    }
    for (int i = 1; i < 31; ++i) {
        EXPECT_EQ(At(icon, i, 1), kBlack) << i;
        EXPECT_EQ(At(icon, i, 30), kBlack) << i;
        EXPECT_EQ(At(icon, 1, i), kBlack) << i;
        EXPECT_EQ(At(icon, 30, i), kBlack) << i;
    }
    // The quadrants' corners, each inside its 14 x 14 square.
    EXPECT_EQ(At(icon, 2, 2), kBlue);
    EXPECT_EQ(At(icon, 15, 15), kBlue);
    EXPECT_EQ(At(icon, 16, 2), kGreen);
    EXPECT_EQ(At(icon, 29, 15), kGreen);
    EXPECT_EQ(At(icon, 2, 16), kCyan);
    EXPECT_EQ(At(icon, 15, 29), kCyan);
    EXPECT_EQ(At(icon, 16, 16), kMagenta);
    EXPECT_EQ(At(icon, 29, 29), kMagenta);
}

TEST(MainIcon, OnlyTheGreenQuadrantHoldsTheBlackLetter) {
    const resources::IconImage& icon = resources::MainIcon();
    ASSERT_EQ(icon.size, 32);
    int blackInGreen = 0;
    for (int y = 2; y < 30; ++y) {
        for (int x = 2; x < 30; ++x) {
            // Top right quadrant. The loops skip the two outer rings, so the black frame is not
            // counted as part of the letter.
            const bool green = x >= 16 && y < 16;
            if (At(icon, x, y) == kBlack) {
                EXPECT_TRUE(green) << x << "," << y;
                ++blackInGreen;
            }
        }
    }
    // The M's two legs and its middle: strokes at the left, right and centre.
    EXPECT_EQ(At(icon, 18, 9), kBlack);
    EXPECT_EQ(At(icon, 27, 9), kBlack);
    EXPECT_EQ(At(icon, 22, 8), kBlack);
    EXPECT_EQ(At(icon, 22, 11), kGreen);
    EXPECT_GT(blackInGreen, 30);
}

// One text mixes CRLF and LF, a blank line, both cases of hex digits and a last row without a line
// end. The rows "ab" and "ba" become a, b, b, a, each with FF added as alpha.
TEST(ParseIcon, ReadsColoursCommentsAndRows) {
    const auto icon =
        resources::ParseIcon("; two by two\r\ncolour a 102030\ncolour b FfEe0D\n\nab\r\nba");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size, 2);
    EXPECT_EQ(icon->argb, (std::vector<uint32_t>{0xFF102030, 0xFFFFEE0D, 0xFFFFEE0D, 0xFF102030}));
}

// The name becomes the end of the test's name, so it must be unique and hold only characters that
// are valid there.
struct BadIcon {
    std::string name, text;
};

class ParseIconRejects : public ::testing::TestWithParam<BadIcon> {};

TEST_P(ParseIconRejects, TextThatIsNoIcon) {
    EXPECT_FALSE(resources::ParseIcon(GetParam().text));
}

// Defines a to q once each, then a valid 1 x 1 picture, leaving the number of colours as the
// reason to refuse it.
std::string SeventeenColours() {
    std::string text;
    for (char c = 'a'; c < 'a' + 17; ++c) text += std::string("colour ") + c + " 000000\n";
    return text + "a\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIconRejects,
    ::testing::Values(BadIcon{"Empty", ""}, BadIcon{"OnlyColours", "colour a 000000\n"},
                      BadIcon{"NotSquare", "colour a 000000\naa\n"},
                      BadIcon{"UnevenRows", "colour a 000000\naa\na\n"},
                      BadIcon{"UnnamedColour", "colour a 000000\nab\nba\n"},
                      BadIcon{"ShortRgb", "colour a 00000\na\n"},
                      BadIcon{"SignedRgb", "colour a -00000\na\n"},
                      BadIcon{"NotHex", "colour a 00000g\na\n"},
                      BadIcon{"ColourTwice", "colour a 000000\ncolour a ffffff\na\n"},
                      BadIcon{"ColourAfterRows", "colour a 000000\na\ncolour b ffffff\n"},
                      BadIcon{"SeventeenColours", SeventeenColours()}),
    [](const auto& param) { return param.param.name; });

}  // namespace
