// Drawing: fills, hatches, frames and flood fills on the 8-bit back buffer.
#include <string>

#include "framework/gdi/raster.h"
#include "tests/graph_fixture.h"

using namespace platform;

namespace {

// Palette entries as stored in the back buffer; drawing calls take colours instead, hence the
// PaletteColor around them.
constexpr uint32_t kBlue = 45, kWhite = 64;

// One fill: corners relative to origin, and the count of pixels left after the cuts.
struct BoxCase {
    const char* what;
    int x1, y1, x2, y2;
    Point origin;
    bool clip;  // to the viewport (origin) .. (origin + 99, origin + 199)
    int painted;
};

TEST_F(GraphTest, FillBoxPaintsTheInclusiveRectangleCutAtEdgesAndClip) {
    // Both corners count, so 10 to 19 by 10 to 14 gives 10 x 5 = 50. Moved by an origin of 15, 620
    // to 629 becomes 635 to 644, of which 635 to 639 stay on the surface: 5 pixels.
    const BoxCase cases[] = {
        {"one pixel", 10, 10, 10, 10, {0, 0}, false, 1},
        {"10 x 5", 10, 10, 19, 14, {0, 0}, false, 50},
        {"over the top-left corner", -5, -5, 4, 4, {0, 0}, false, 25},
        {"over the bottom-right corner", 635, 475, 700, 500, {0, 0}, false, 25},
        {"wholly outside", 640, 0, 700, 10, {0, 0}, false, 0},
        {"moved by the origin past the edge", 620, 0, 629, 0, {15, 0}, false, 5},
        {"clipped to the viewport", -50, -50, 500, 500, {10, 20}, true, 100 * 200},
    };
    for (const BoxCase& c : cases) {
        // The full, unclipped viewport is set first so that the clear does not run under the last
        // case's origin and clip.
        g->SetViewport(0, 0, 639, 479, false);
        g->ClearScreen();
        g->SetViewport(c.origin.x, c.origin.y, c.origin.x + 99, c.origin.y + 199, c.clip);
        g->SetFill(0, g->PaletteColor(kBlue), 1);
        g->FillBox(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(CountValue(kBlue), c.painted) << c.what;
    }
}

TEST_F(GraphTest, FillBoxLandsOnTheOriginAndAClearBrushPaintsNothing) {
    g->SetViewport(10, 20, 639, 479, false);
    g->SetFill(0, g->PaletteColor(kBlue), 1);
    g->FillBox(0, 0, 0, 0);
    EXPECT_EQ(At(10, 20), kBlue);
    EXPECT_EQ(CountValue(kBlue), 1);
    // Style 1 still stores the colour it is given; only the painting is left out.
    g->SetFill(1, g->PaletteColor(kWhite), 1);
    EXPECT_EQ(g->BrushColor, g->PaletteColor(kWhite));
    g->FillBox(0, 0, 99, 99);
    EXPECT_EQ(CountValue(kWhite), 0);
}

// Rows top to bottom of the 8 x 8 cell at the surface's (0, 0); '#' brush colour.
struct HatchCase {
    TBrushStyle style;
    const char* rows[8];
};

TEST_F(GraphTest, HatchBrushesPaintGdisPatternsAndLeaveTheBackground) {
    const HatchCase cases[] = {
        {bsHorizontal,
         {"........", "........", "........", "########", "........", "........", "........",
          "........"}},
        {bsVertical,
         {"....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#...",
          "....#..."}},
        {bsFDiagonal,
         {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.",
          ".......#"}},
        {bsBDiagonal,
         {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......",
          "#......."}},
        {bsCross,
         {"....#...", "....#...", "....#...", "########", "....#...", "....#...", "....#...",
          "....#..."}},
        {bsDiagCross,
         {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.",
          "#......#"}},
    };
    for (const HatchCase& c : cases) {
        // A ground of 7 rather than 0 tells an untouched gap from one painted black.
        Surface().Fill(7);
        g->SetFill(c.style, g->PaletteColor(kBlue), 1);
        g->FillBox(0, 0, 15, 15);  // two cells each way: the pattern repeats
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The 8 x 8 cell is read modulo 8: pixel (12, 11) is checked against rows[3][4].
                const bool ink = c.rows[y % 8][x % 8] == '#';
                ASSERT_EQ(At(x, y), ink ? kBlue : 7u)
                    << "style " << c.style << " at " << x << "," << y;
            }
        // Column 16 is the first past the box; in row 3 the horizontal and cross hatches would ink
        // it if the fill ran over.
        EXPECT_EQ(At(16, 3), 7u);
    }
}

TEST_F(GraphTest, ThePatternBrushTilesTheBitmapInPaletteColours) {
    // The bitmap holds colours, not palette entries, so the fill has to match each one to an
    // entry; this one must come out as 48.
    for (int i = 0; i < 8; ++i) g->PatternBitmap->SetPixel(i, i, RGB(0, 158, 2));  // near pad 48
    const COLORREF before = g->BrushColor;
    g->SetFill(8, g->PaletteColor(kWhite), 1);
    EXPECT_EQ(g->BrushStyle, 8);
    // Style 8 takes its colours from the bitmap and leaves the brush colour as it was, ignoring
    // the one passed.
    EXPECT_EQ(g->BrushColor, before);
    g->FillBox(3, 3, 18, 10);
    EXPECT_EQ(At(3, 3), 48u);
    EXPECT_EQ(At(11, 3), 48u) << "repeats every 8 pixels";
    EXPECT_EQ(At(4, 3), 0u) << "the bitmap's black";
    // Two in each of the 8 rows from 3 to 10.
    EXPECT_EQ(CountValue(48), 16) << "two per row of 16";
    g->SetFill(0, g->PaletteColor(kWhite), 1);
    g->FillBox(30, 30, 30, 30);
    EXPECT_EQ(At(30, 30), kWhite) << "another style ends the pattern";
}

TEST_F(GraphTest, DrawFrameSetsTheFourSidesAndNothingElse) {
    g->SetDrawColor(g->PaletteColor(kWhite));
    g->DrawFrame(169, 49, 471, 351);
    const int wrong = Count([](int x, int y, uint32_t v) {
        const bool onFrame = ((y == 49 || y == 351) && x >= 169 && x <= 471) ||
                             ((x == 169 || x == 471) && y >= 49 && y <= 351);
        // Counts errors both ways: a frame pixel left unset and a white pixel off the frame.
        return (v == kWhite) != onFrame;
    });
    EXPECT_EQ(wrong, 0);
    // A side is 471 - 169 + 1 = 303 long; the upright ones add 301 each because the corners
    // already belong to the level ones.
    EXPECT_EQ(CountValue(kWhite), 2 * 303 + 2 * 301);
}

TEST_F(GraphTest, APolylineLeavesOutItsLastPointAndHonoursTheOrigin) {
    g->SetViewport(2, 3, 639, 479, false);
    g->SetDrawColor(g->PaletteColor(kWhite));
    const Point line[] = {{0, 0}, {5, 0}, {5, 2}};
    Polyline(*g->Canvas, line, 3);
    // Five pixels from (2, 3) to (6, 3), then (7, 3) and (7, 4); the shared corner is drawn once.
    EXPECT_EQ(CountValue(kWhite), 7);
    EXPECT_EQ(At(2, 3), kWhite);
    EXPECT_EQ(At(7, 4), kWhite);
    EXPECT_EQ(At(7, 5), 0u) << "the last point";
    const Point diagonal[] = {{10, 10}, {14, 12}};
    Polyline(*g->Canvas, diagonal, 2);
    EXPECT_EQ(CountValue(kWhite), 7 + 4) << "one pixel per column, the end left out";
}

TEST_F(GraphTest, FloodFillStopsAtTheFrameAndAtTheSurfaceEdge) {
    g->SetDrawColor(g->PaletteColor(kWhite));
    g->DrawFrame(169, 49, 471, 351);
    g->SetFill(0, g->PaletteColor(kBlue), 1);
    g->FloodFillAt(320, 200, g->PaletteColor(kWhite));
    // The inside runs from 170 to 470 and from 50 to 350, 301 each way.
    EXPECT_EQ(CountValue(kBlue), 301 * 301);
    EXPECT_EQ(At(170, 50), kBlue);
    EXPECT_EQ(At(168, 50), 0u);
    EXPECT_EQ(CountValue(kWhite), 2 * 303 + 2 * 301);

    // From outside: everything but the frame and its inside, up to the edges.
    g->SetFill(0, g->PaletteColor(48), 1);
    g->FloodFillAt(0, 0, g->PaletteColor(kWhite));
    EXPECT_EQ(CountValue(48), 640 * 480 - 303 * 303);
    EXPECT_EQ(At(639, 479), 48u);
    // Blue is not the border colour here, so the white frame alone keeps the second fill out.
    EXPECT_EQ(CountValue(kBlue), 301 * 301);
}

TEST_F(GraphTest, FloodFillFollowsFourNeighboursOnlyAndTheClipRegion) {
    // A diagonal wall is no wall for 8 neighbours but is one for 4.
    g->SetDrawColor(g->PaletteColor(kWhite));
    // The extra point (21, 0) is there to be left out: without it (20, 0) would stay unset and the
    // fill would leak round the wall's end along row 0.
    const Point wall[] = {{0, 20}, {20, 0}, {21, 0}};
    Polyline(*g->Canvas, wall, 3);
    g->SetFill(0, g->PaletteColor(kBlue), 1);
    g->FloodFillAt(0, 0, g->PaletteColor(kWhite));
    // Row y holds 20 - y pixels left of the wall: 20 + 19 + ... + 1 = 210.
    EXPECT_EQ(CountValue(kBlue), 20 * 21 / 2) << "the triangle above the wall";

    g->SetViewport(100, 100, 149, 129, true);
    g->SetFill(0, g->PaletteColor(50), 1);
    g->FloodFillAt(10, 10, g->PaletteColor(kWhite));
    EXPECT_EQ(CountValue(50), 50 * 30);
    // With the origin at (100, 100) this start is (90, 110) on the surface, left of the clip.
    g->FloodFillAt(-10, 10, g->PaletteColor(kWhite));
    EXPECT_EQ(CountValue(50), 50 * 30) << "a start outside the clip fills nothing";
}

TEST_F(GraphTest, FloodFillBorderResolvesLikeGdiAndHatchesEndTheirFill) {
    // Black is entry 0 first: a border named by entry 60's colour means 0.
    for (int x = 0; x < 640; ++x) Surface().SetRawPixel(x, 10, 60);
    g->SetFill(0, g->PaletteColor(kBlue), 1);
    // The border resolves to entry 0, which the start pixel holds, so the fill ends before it
    // paints.
    g->FloodFillAt(5, 5, g->PaletteColor(60));
    EXPECT_EQ(CountValue(kBlue), 0) << "the start pixel is of the border colour";
    // The gaps keep their old value, so a fill that knew its visited pixels by their new colour
    // would never finish.
    g->SetFill(bsCross, g->PaletteColor(kBlue), 1);
    g->FloodFillAt(5, 5, g->PaletteColor(kWhite));
    EXPECT_GT(CountValue(kBlue), 0);
    EXPECT_EQ(At(4, 3), kBlue);
    EXPECT_EQ(At(5, 5), 0u) << "a hatch leaves its gaps";
    // The cross inks column 4 in every row, so (4, 10) turns blue once the fill enters row 10.
    EXPECT_EQ(At(4, 10), kBlue) << "the raw 60 row should be no border";
}

}  // namespace
