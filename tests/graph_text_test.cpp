// Fonts and text: the logical font SelectFont makes, faces found by
// fontconfig, and text as GDI draws it on the 8-bit back buffer.
#include <sys/stat.h>

#include <climits>

#include "framework/gdi/font.h"
#include "framework/gdi/raster.h"
#include "tests/graph_fixture.h"

using namespace platform;

namespace {

// Palette entries set by GraphTest. The same number serves as the argument of PaletteColor and as
// the raw pixel value that InkOf looks for.
constexpr uint32_t kBlue = 45, kWhite = 64;

// The count and inclusive bounding box of the pixels of one value. The sides start reversed so
// that the first pixel found sets all four; with a count of 0 they mean nothing and must not be
// subtracted.
struct Ink {
    int count = 0, left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

// The first three fields go to SelectFont, the others are what the logical font must then hold.
struct FontCase {
    int32_t code, direction, size;
    int32_t height, weight, escapement;
    uint8_t italic, underline;
    const char* face;
};

TEST_F(GraphTest, SelectFontBuildsTheLogicalFont) {
    // The rows pin how a code splits into hex digits. In 0xF3A6 the lowest digit 6 picks the face,
    // A gives weight 400 + 300 * 10 = 3400, 3 is the underline and F the italic value 15. The
    // fifth digit of 0x10020 has no effect. Sizes up to 5 count in eights, so 3 becomes 24 and -2
    // becomes -16, while 6 and above are taken as they are.
    const FontCase cases[] = {
        {16, 0, 20, 20, 700, 0, 0, 0, "Courier New"},
        {0x1102, 0, 3, 24, 400, 0, 1, 1, "Arial"},
        {0, 0, 5, 40, 400, 0, 0, 0, "Courier New"},
        {0, 0, 6, 6, 400, 0, 0, 0, "Courier New"},
        {0, 0, 0, 0, 400, 0, 0, 0, "Courier New"},
        {0, 0, -2, -16, 400, 0, 0, 0, "Courier New"},
        {0x10020, 45, 12, 12, 1000, 450, 0, 0, "Courier New"},
        {0xF3A6, -90, 14, 14, 3400, -900, 15, 3, "Symbol"},
    };
    for (const FontCase& c : cases) {
        g->SelectFont(c.code, c.direction, c.size);
        EXPECT_EQ(g->FontCode, c.code);
        EXPECT_EQ(g->TextDirection, c.direction);
        EXPECT_EQ(g->TextSize, c.size);
        ASSERT_TRUE(g->Canvas->Font.Handle) << std::hex << c.code;
        const LOGFONTA& lf = g->Canvas->Font.Handle->Description();
        EXPECT_EQ(lf.lfHeight, c.height) << std::hex << c.code;
        EXPECT_EQ(lf.lfWeight, c.weight);
        // Escapement counts in tenths of a degree, so direction 45 becomes 450. The orientation
        // has to follow it.
        EXPECT_EQ(lf.lfEscapement, c.escapement);
        EXPECT_EQ(lf.lfOrientation, c.escapement);
        EXPECT_EQ(lf.lfItalic, c.italic);
        EXPECT_EQ(lf.lfUnderline, c.underline);
        EXPECT_EQ(lf.lfStrikeOut, 0);
        EXPECT_EQ(lf.lfWidth, 0);
        EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(lf.FaceName(), c.face);
    }
}

TEST_F(GraphTest, SelectFontOnAnEmptySlotChangesNothingAndLongNamesAreCut) {
    g->SelectFont(16, 0, 20);
    const auto before = g->Canvas->Font.Handle;
    // The lowest digit F names a slot without a face. Code, direction and size must all stay, or
    // they would no longer describe the font still selected.
    g->SelectFont(0x0F, 90, 30);
    EXPECT_EQ(g->FontCode, 16);
    EXPECT_EQ(g->TextDirection, 0);
    EXPECT_EQ(g->TextSize, 20);
    EXPECT_EQ(g->Canvas->Font.Handle, before);

    // The name has 35 characters, while the face field has 32 bytes: 31 characters and the closing
    // zero.
    ASSERT_EQ(g->AddFont(std::string(31, 'Q') + "tail"), 7);
    const LOGFONTA lf = g->FontDescription(7, 0, 20);
    EXPECT_EQ(std::string(lf.lfFaceName.data(), 31), std::string(31, 'Q'));
    EXPECT_EQ(lf.lfFaceName[31], '\0');
}

TEST(Fonts, EveryDefaultFaceResolvesToAnInstalledFont) {
    for (const char* face : Graph::DefaultFaces) {
        for (int weight : {400, 700}) {
            const auto resolved = ResolveFace(face, weight, false);
            ASSERT_TRUE(resolved) << face;
            struct stat st {};
            // Finding a match is not enough, so the path it names must also exist on disk.
            EXPECT_EQ(stat(resolved->file.c_str(), &st), 0) << face << ": " << resolved->file;
        }
    }
    const auto courier = ResolveFace("Courier New", 700, false);
    // The Liberation families share the character widths of the faces they stand in for, which the
    // pixel positions in the tests below depend on. Without those fonts installed these lines
    // fail.
    EXPECT_EQ(courier->family, "Liberation Mono");
    EXPECT_TRUE(courier->bold);
    EXPECT_FALSE(ResolveFace("Courier New", 400, false)->bold);
    EXPECT_EQ(ResolveFace("Arial", 400, false)->family, "Liberation Sans");
    EXPECT_EQ(ResolveFace("Times New Roman", 400, true)->family, "Liberation Serif");
}

TEST(Fonts, TextBytesAreWindows1252) {
    EXPECT_EQ(Cp1252ToUnicode(219), U'\u00DB');
    EXPECT_EQ(Cp1252ToUnicode(0x80), U'\u20AC');
    EXPECT_EQ(Cp1252ToUnicode(0x9F), U'\u0178');
    EXPECT_EQ(Cp1252ToUnicode('A'), U'A');
    // 0x81 has no character in Windows-1252 and maps to 0; its glyph serves below as the
    // placeholder to compare with.
    EXPECT_EQ(Cp1252ToUnicode(0x81), 0u);
    LOGFONTA lf;
    lf.lfHeight = 18;
    lf.lfWeight = 700;
    // Twelve characters are the eleven of the name and its closing zero.
    std::copy_n("Courier New", 12, lf.lfFaceName.begin());
    const auto font = CreateFontIndirectA(lf);
    ASSERT_TRUE(font);
    const GlyphImage& u = font->Glyph(219);
    const GlyphImage& notdef = font->Glyph(0x81);
    EXPECT_GT(std::count(u.ink.begin(), u.ink.end(), 1), 10);
    EXPECT_NE(u.ink, notdef.ink) << "219 has its own glyph";
}

class TextTest : public GraphTest {
protected:
    // Scans the whole back buffer, so ink anywhere on the display widens the box. A test must
    // clear the screen between two texts it wants to measure apart.
    Ink InkOf(uint32_t raw) {
        Ink ink;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (At(x, y) == raw) {
                    ++ink.count;
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
        return ink;
    }
};

TEST_F(TextTest, TheSpeedMenuTitleSitsWhereAWindowsPlayerExpectsIt) {
    g->SelectFont(16, 0, 20);
    const GdiFont& font = *g->Canvas->Font.Handle;
    EXPECT_EQ(font.Face().family, "Liberation Mono");
    EXPECT_EQ(font.CellHeight(), 20);
    // Advances are in 64ths of a pixel, so this is 11 whole pixels. The title's 13 characters then
    // take 143.
    EXPECT_EQ(font.Glyph('S').advanceX, 11 * 64) << "Courier New's 20-pixel cell";
    EXPECT_EQ(TextExtent(*g->Canvas, "Select Speed:"), (Point{13 * 11, 20}));

    g->SetFill(1, 0, 1);
    g->SetDrawColor(g->PaletteColor(kWhite));
    g->WriteText(264, 100, "Select Speed:");
    const Ink ink = InkOf(kWhite);
    EXPECT_GE(ink.left, 264);
    EXPECT_LE(ink.left, 266);
    EXPECT_LE(ink.right, 264 + 13 * 11);
    // The last cell starts at 264 + 132 = 396, so ink at 398 or beyond can only come from the
    // colon.
    EXPECT_GE(ink.right, 264 + 12 * 11 + 2) << "the colon is drawn";
    EXPECT_GE(ink.top, 100);
    EXPECT_LE(ink.top, 104) << "capitals start near the cell top";
    EXPECT_LE(ink.bottom, 119);
    EXPECT_GE(ink.bottom, 113) << "the p descends";
    EXPECT_GT(ink.count, 13 * 12);
    // All other pixels must still be the cleared black, which also rules out blended edge pixels
    // in a third value.
    EXPECT_EQ(InkOf(0).count, 640 * 480 - ink.count) << "nothing but ink changes";
}

TEST_F(TextTest, TheBackgroundIsPaintedOnlyForASolidBrush) {
    g->SelectFont(16, 0, 18);
    const Point cell = TextExtent(*g->Canvas, "Level:12");
    g->SetDrawColor(g->PaletteColor(kWhite));

    g->SetFill(0, g->PaletteColor(kBlue), 1);
    g->WriteText(510, 50, "Level:12");
    const Ink back = InkOf(kBlue), ink = InkOf(kWhite);
    // With a solid brush each pixel of the text's cell is either background or ink, so the two
    // counts add up to its area.
    EXPECT_EQ(back.count + ink.count, cell.x * cell.y);
    EXPECT_EQ(back.left, 510);
    EXPECT_EQ(back.top, 50);
    EXPECT_EQ(back.right, 510 + cell.x - 1);
    EXPECT_EQ(back.bottom, 50 + cell.y - 1);

    g->ClearScreen();
    g->SetFill(1, 0, 1);
    g->WriteText(510, 50, "Level:12");
    EXPECT_EQ(InkOf(kBlue).count, 0);
    // An equal count shows that painting the background first took no ink away.
    EXPECT_EQ(InkOf(kWhite).count, ink.count) << "the same glyphs";

    g->ClearScreen();
    g->SetFill(bsCross, g->PaletteColor(kBlue), 1);
    g->WriteText(510, 50, "Level:12");
    EXPECT_EQ(InkOf(kBlue).count, 0) << "a hatch brush is no background";
}

TEST_F(TextTest, TextIsCutAtTheSurfaceEdgesAndTheClipRegion) {
    g->SelectFont(16, 0, 20);
    g->SetFill(0, g->PaletteColor(kBlue), 1);
    g->SetDrawColor(g->PaletteColor(kWhite));
    // The text is 16 * 11 = 176 pixels wide and 20 high, so it runs over both the right and the
    // bottom edge; the next one starts beyond the left and top edges.
    g->WriteText(600, 470, "Your time is up!");
    g->WriteText(-40, -10, "Your time is up!");
    EXPECT_EQ(InkOf(kBlue).right, 639);
    EXPECT_EQ(InkOf(kBlue).bottom, 479);
    EXPECT_TRUE(At(0, 0) == kBlue || At(0, 0) == kWhite) << "the cell reaches over the corner";

    g->ClearScreen();
    // Text coordinates count from the viewport's origin, so the text covers x from 80 to 255 and y
    // from 95 to 114. That is more than the 50 x 10 region on each side, and the region must be
    // filled exactly.
    g->SetViewport(100, 100, 149, 109, true);
    g->WriteText(-20, -5, "Your time is up!");
    // Ink and background share the cell, so only their joint box shows the region's edges.
    const Ink all = [&] {
        Ink i = InkOf(kBlue);
        const Ink w = InkOf(kWhite);
        i.left = std::min(i.left, w.left);
        i.right = std::max(i.right, w.right);
        i.top = std::min(i.top, w.top);
        i.bottom = std::max(i.bottom, w.bottom);
        i.count += w.count;
        return i;
    }();
    EXPECT_EQ(all.count, 50 * 10);
    EXPECT_EQ(all.left, 100);
    EXPECT_EQ(all.bottom, 109);
}

TEST_F(TextTest, UnderlineRunsUnderTheWholeTextAndEscapementTurnsIt) {
    g->SetFill(1, 0, 1);
    g->SetDrawColor(g->PaletteColor(kWhite));
    // The added 0x100 is the underline digit of the font code.
    g->SelectFont(16 | 0x100, 0, 20);
    const GdiFont& font = *g->Canvas->Font.Handle;
    g->WriteText(100, 100, "a b");
    // The text's y is the top of its cell; the ascent leads down to the baseline and the offset
    // from there to the line.
    const int row = 100 + font.Ascent() + font.UnderlineOffset();
    // Three cells of 11 pixels, the space included, carry the line without a gap, and it stops
    // right after them.
    for (int x = 100; x < 100 + 33; ++x) EXPECT_EQ(At(x, row), kWhite) << x;
    EXPECT_EQ(At(100 + 33, row), 0u);

    g->ClearScreen();
    g->SelectFont(16, 90, 20);
    g->WriteText(300, 300, "Level:12");
    const Ink up = InkOf(kWhite);
    EXPECT_GT(up.bottom - up.top, 6 * 11) << "runs upwards";
    EXPECT_LT(up.right - up.left, 20);
    EXPECT_LE(up.bottom, 300);
    EXPECT_GE(up.left, 300);
}

TEST_F(TextTest, WithoutAFontTheCanvasDefaultFontDraws) {
    // Dropping the handle takes away what SelectFont made, so the drawing has to fall back on the
    // canvas's own description.
    g->Canvas->Font.Handle = nullptr;
    g->Canvas->Font.Color = g->PaletteColor(kWhite);
    g->SetFill(1, 0, 1);
    g->WriteText(10, 10, "Do you wanna play again ? (Y/N)");
    const Ink ink = InkOf(kWhite);
    EXPECT_GT(ink.count, 50);
    EXPECT_LE(ink.bottom - ink.top, 14) << "an 8-point face";
    EXPECT_EQ(DefaultCanvasLogFont().FaceName(), "MS Sans Serif");
}

}  // namespace
