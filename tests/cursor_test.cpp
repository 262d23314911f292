// The cursor resources, their parsing and the cursor switch.
#include <string>

#include "framework/app/screen.h"
#include "resources/cursors/cursors.h"
#include "tests/sim_fixture.h"
#include "unit1/UseCursor.h"

namespace {

using platform::CursorImage;

// The values ParseCursor gives '.', '#' and 'o', in that order.
constexpr uint8_t kClear = 0, kBlack = 1, kWhite = 2;

// Rows lie one after another, so (5, 2) is at 2 * kSize + 5. Outside the picture reads as clear,
// which makes a white pixel on the picture's border fail the outline test.
uint8_t At(const CursorImage& c, int x, int y) {
    if (x < 0 || y < 0 || x >= CursorImage::kSize || y >= CursorImage::kSize) return kClear;
    return c.pixels[static_cast<size_t>(y * CursorImage::kSize + x)];
}

struct Resource {
    uint32_t id;
    int hotX, hotY;
};

class CursorResourceTest : public ::testing::TestWithParam<Resource> {};

TEST_P(CursorResourceTest, ParsesWithItsHotSpotAndEveryWhitePixelIsOutlined) {
    const Resource& r = GetParam();
    const platform::HCURSOR c = platform::LoadCursor(platform::HInstance, r.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hotX, r.hotX);
    EXPECT_EQ(c->hotY, r.hotY);
    // Compares the handles, not the pixels: the UseCursor tests below rely on a second load giving
    // the same pointer.
    EXPECT_EQ(platform::LoadCursor(platform::HInstance, r.id), c) << "a shared resource";
    // White never touches transparency: a black edge keeps it visible on white pads.
    for (int y = 0; y < CursorImage::kSize; ++y)
        for (int x = 0; x < CursorImage::kSize; ++x) {
            if (At(*c, x, y) != kWhite) continue;
            // All eight neighbours count, diagonals too; the pixel itself is also visited, and
            // passes because it is white.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    ASSERT_NE(At(*c, x + dx, y + dy), kClear) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Six, CursorResourceTest,
                         ::testing::Values(Resource{1, 16, 15}, Resource{2, 16, 15},
                                           Resource{45, 16, 16}, Resource{48, 16, 16},
                                           Resource{50, 16, 16}, Resource{52, 16, 16}),
                         [](const auto& param_info) {
                             return "cursor" + std::to_string(param_info.param.id);
                         });

TEST(CursorResources, TheEmptyCursorIsFullyTransparent) {
    const platform::HCURSOR c = platform::LoadCursor(platform::HInstance, 2);
    ASSERT_NE(c, nullptr);
    for (const uint8_t p : c->pixels) ASSERT_EQ(p, kClear);
}

TEST(CursorResources, TheCrossIsTwentySixAcrossWithTwoPixelWhiteLinesThroughTheHotSpot) {
    const platform::HCURSOR c = platform::LoadCursor(platform::HInstance, 1);
    ASSERT_NE(c, nullptr);
    int across = 0, whiteDown = 0;
    // The row counts black and white together and the column white alone, so the black edge is
    // part of the 26 but not of the 24.
    for (int x = 0; x < CursorImage::kSize; ++x) across += At(*c, x, c->hotY) != kClear;
    for (int y = 0; y < CursorImage::kSize; ++y) whiteDown += At(*c, c->hotX, y) == kWhite;
    EXPECT_EQ(across, 26);
    EXPECT_EQ(At(*c, c->hotX, c->hotY), kWhite);
    EXPECT_EQ(whiteDown, 24);
    // Two pixels wide: the white column beside the hot spot's, then black.
    EXPECT_EQ(At(*c, c->hotX - 1, 5), kWhite);
    // With the hot spot at x = 16, columns 15 and 16 are white and columns 14 and 17 black. Row 5
    // is well above the horizontal line at y = 15.
    EXPECT_EQ(At(*c, c->hotX + 1, 5), kBlack);
    EXPECT_EQ(At(*c, c->hotX - 2, 5), kBlack);
}

TEST(CursorResources, TheFourLettersAreBoldAndDifferFromEachOther) {
    std::vector<platform::HCURSOR> letters;
    for (const uint32_t id : {45u, 48u, 50u, 52u}) {
        const platform::HCURSOR c = platform::LoadCursor(platform::HInstance, id);
        ASSERT_NE(c, nullptr);
        int white = 0;
        for (const uint8_t p : c->pixels) white += p == kWhite;
        EXPECT_GT(white, 80) << id << ": strokes three pixels wide";
        // Each letter is held against those loaded before it, so the four make 1 + 2 + 3 = 6
        // pairs. The pixels are compared, since different ids could have different handles and
        // still look alike.
        for (const platform::HCURSOR other : letters) EXPECT_NE(other->pixels, c->pixels) << id;
        letters.push_back(c);
    }
    // A null handle comes back both for an id without a resource and for a known id asked of a
    // null instance.
    EXPECT_EQ(platform::LoadCursor(platform::HInstance, 3), nullptr);
    EXPECT_EQ(platform::LoadCursor(nullptr, 1), nullptr);
}

// A comment line, the head, then the same row repeated. The default head is a valid one, so a
// caller can spoil one part and leave the rest well formed.
std::string Picture(int rows, const std::string& row, const std::string& head = "hotspot 1 2\n") {
    std::string s = "; a test\n" + head;
    for (int i = 0; i < rows; ++i) s += row + "\n";
    return s;
}

TEST(ParseCursor, ReadsPixelsAndHotSpot) {
    // Every row is alike, so '#' fills column 0 and 'o' column 31. The corners (0, 31) and (31, 0)
    // would trade colours if x and y were mixed up.
    std::string row(32, '.');
    row[0] = '#';
    row[31] = 'o';
    const auto c = platform::ParseCursor(Picture(32, row));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->hotX, 1);
    EXPECT_EQ(c->hotY, 2);
    EXPECT_EQ(At(*c, 0, 31), kBlack);
    EXPECT_EQ(At(*c, 31, 0), kWhite);
    EXPECT_EQ(At(*c, 5, 5), kClear);
}

TEST(ParseCursor, RejectsMalformedPictures) {
    const std::string row(32, '.');
    // Each picture breaks one rule: a row too few, a row too many, rows of 33, an unknown
    // character, no hot spot line, a hot spot at x = 32 where 31 is the last column, and a hot
    // spot without its y.
    for (const std::string& bad :
         {Picture(31, row), Picture(33, row), Picture(32, row + "."),
          Picture(32, "x" + row.substr(1)), Picture(32, row, ""),
          Picture(32, row, "hotspot 32 0\n"), Picture(32, row, "hotspot 1\n")})
        EXPECT_FALSE(platform::ParseCursor(bad)) << bad.substr(0, 40);
}

class UseCursorTest : public SimTest {};

TEST_F(UseCursorTest, EntersTheResourceAndChangesThePointerOnlyForANewNumber) {
    Unit1::UseCursor(2);
    EXPECT_EQ(platform::Screen->Cursor(), 2);
    EXPECT_EQ(platform::Screen->Cursors[2], platform::LoadCursor(platform::HInstance, 2));
    EXPECT_EQ(sim.cursor, platform::LoadCursor(platform::HInstance, 2));
    EXPECT_EQ(sim.cursorChanges, 1);

    Unit1::UseCursor(2);
    EXPECT_EQ(sim.cursorChanges, 1) << "the same cursor again changes nothing visible";

    Unit1::UseCursor(45);
    EXPECT_EQ(sim.cursorChanges, 2);
    EXPECT_EQ(sim.cursor, platform::LoadCursor(platform::HInstance, 45));
    Unit1::UseCursor(1);
    EXPECT_EQ(sim.cursorChanges, 3);
    // Cursor 45, shown just before, has its hot spot at y = 16, so 15 tells the two apart.
    EXPECT_EQ(sim.cursor->hotY, 15);
}

TEST_F(UseCursorTest, ReplacingTheCurrentEntryLeavesThePointerAlone) {
    Unit1::UseCursor(48);
    platform::CursorImage other;
    platform::Screen->Cursors[48] = &other;
    // 48 is already the current number, so the count stays at the 1 from UseCursor and the pointer
    // is still the loaded resource, not other.
    platform::Screen->SetCursor(48);
    EXPECT_EQ(sim.cursorChanges, 1);
    EXPECT_EQ(sim.cursor, platform::LoadCursor(platform::HInstance, 48));
    platform::Screen->SetCursor(platform::TScreen::crDefault);
    EXPECT_EQ(sim.cursor, nullptr) << "number 0 is the system's arrow";
}

}  // namespace
