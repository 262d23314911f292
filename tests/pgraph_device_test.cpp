// The drawing device: font table, colours, palette entries, viewport, clear.
#include <memory>

#include "graph/Graph.h"
#include "tests/sim_fixture.h"
#include "tests/support/display_fixture.h"

using namespace platform;
using Graph::TPgraph;

namespace {

class PgraphTest : public SimTest {
protected:
    // A slot is a length byte followed by that many characters; what lies beyond the length is
    // left out of the result.
    std::string Slot(const TPgraph& g, int i) {
        const auto& s = g.FontSlots[static_cast<size_t>(i)];
        return std::string(reinterpret_cast<const char*>(s.data() + 1), s[0]);
    }

    // Declared before form and display, which copy pointers out of it: members are initialised in
    // the order they are declared.
    DisplayFixture screen;
    TDXForm* form = screen.form;
    TDXDraw* display = screen.display;
};

TEST_F(PgraphTest, CreationSetsTheViewportToTheWholeSurfaceAndReadsTheCanvas) {
    TPgraph g(display, 0, false);
    EXPECT_TRUE(g.Pages.empty());
    // The viewport's right and bottom are inclusive, so a surface 640 by 480 gives 639 and 479.
    EXPECT_EQ(g.ViewRight, 639);
    EXPECT_EQ(g.ViewBottom, 479);
    EXPECT_FALSE(g.ViewClip);
    EXPECT_FALSE(g.ClipRegion);
    EXPECT_EQ(g.BrushStyle, bsSolid);
    EXPECT_EQ(g.PenWidth, 1);
    ASSERT_NE(g.PatternBitmap, nullptr);
    EXPECT_EQ(g.PatternBitmap->Width(), 8);
    // A length byte of 0 marks a slot that no font has filled yet.
    for (int i = 0; i < Graph::kFontSlotCount; ++i)
        EXPECT_EQ(g.FontSlots[static_cast<size_t>(i)][0], 0);
}

TEST_F(PgraphTest, TheDefaultFacesFillSlotsZeroToSixWithTheirNul) {
    TPgraph g(display, 8, true);
    EXPECT_EQ(g.Pages.size(), 8u);
    // The NUL counts in the length: "Courier New" has 11 characters and its slot a length of 12.
    // It is appended as a char because a string literal would end at it.
    EXPECT_EQ(Slot(g, 0), std::string("Courier New") + '\0');
    EXPECT_EQ(Slot(g, 6), std::string("Symbol") + '\0');
    EXPECT_EQ(g.AddFont("Liberation Sans"), 7);
}

TEST_F(PgraphTest, AddFontCutsTo31AndRefusesWhenFull) {
    TPgraph g(display, 0, false);
    // The slot gets length 1 for the NUL alone, which tells it from a free slot of length 0; the
    // next font therefore goes to slot 1.
    EXPECT_EQ(g.AddFont(""), 0);
    EXPECT_EQ(Slot(g, 0), std::string(1, '\0')) << "an empty name still fills its slot";
    EXPECT_EQ(g.AddFont(std::string(40, 'x')), 1);
    EXPECT_EQ(Slot(g, 1), std::string(31, 'x')) << "31 characters and no NUL";
    // Fills whatever slots remain, without assuming their number: a negative result means the
    // table is full.
    while (g.AddFont("f") >= 0) {
    }
    const auto before = g.FontSlots;
    EXPECT_EQ(g.AddFont("one more"), -1);
    EXPECT_EQ(g.FontSlots, before);
}

TEST_F(PgraphTest, SetPaletteEntryWritesBothTablesAndPaletteColorReadsIt) {
    TPgraph g(display, 0, false);
    g.SetPaletteEntry(52, 160, 0, 160);
    // From the top byte down: the kind 0x02, then blue, green and red. 160 is 0xA0, so (160, 0,
    // 160) gives 0x02A000A0.
    EXPECT_EQ(g.PaletteColor(52), 0x02A000A0u);
    EXPECT_EQ(display->ColorTable[52], (RGBQUAD{160, 0, 160, 0}));
    EXPECT_EQ(display->DefaultColorTable[52], (RGBQUAD{160, 0, 160, 0}));
}

struct PackCase {
    COLORREF colour;
    uint32_t swapped, rgb565, rgb555;
};

TEST(ColourPacking, SwapAnd565And555IgnoreTheKindByte) {
    // Traced for 0x02804020: red 0x20, green 0x40, blue 0x80. In 565 that is 4 << 11, 16 << 5 and
    // 16, together 0x2210; in 555 it is 4 << 10, 8 << 5 and 16, together 0x1110. The 0x02 on top
    // leaves no mark.
    const PackCase cases[] = {{0xFFFFFF, 0xFFFFFF, 0xFFFF, 0x7FFF},
                              {0x0000FF, 0xFF0000, 0xF800, 0x7C00},
                              {0x00FFFF, 0xFFFF00, 0xFFE0, 0x7FE0},
                              {0x02804020, 0x204080, 0x2210, 0x1110}};
    for (const PackCase& c : cases) {
        EXPECT_EQ(Graph::SwapRedBlue(c.colour), c.swapped);
        EXPECT_EQ(Graph::PackRGB565(c.colour), c.rgb565);
        EXPECT_EQ(Graph::PackRGB555(c.colour), c.rgb555);
    }
}

TEST_F(PgraphTest, NativeColorOnDeepSurfacesPacksTheColour) {
    struct Case {
        PixelFormat format;
        COLORREF colour;
        uint32_t native;
    };
    const Case cases[] = {{PixelFormat::Rgb32(), 0x0000FF, 0xFF0000},
                          {PixelFormat::Rgb24(), 0x020000FF, 0xFF0000},
                          {PixelFormat::Rgb565(), 0x00FFFF, 0xFFE0},
                          {PixelFormat::Rgb555(), 0x00FFFF, 0x7FE0}};
    for (const Case& c : cases) {
        // The surface takes its new format before the device is built on it, and each device is
        // gone before the next Create.
        display->Surface().Create(640, 480, c.format);
        TPgraph g(display, 0, false);
        EXPECT_EQ(g.NativeColor(c.colour), c.native) << c.format.bitCount;
    }
}

TEST_F(PgraphTest, TheProbeMatchesThePaletteAndPutsTheProbePixelBack) {
    TPgraph g(display, 0, false);
    // A second black beside entry 0, to show below that the lower of two equal entries is the
    // answer.
    g.SetPaletteEntry(60, 0, 0, 0);
    g.SetPaletteEntry(50, 0, 160, 160);
    display->UpdatePalette();
    // Marks the pixel the probe borrows, so that a probe that failed to restore it could be
    // noticed.
    display->Surface().SetRawPixel(0, 0, 50);
    g.SetViewport(10, 20, 109, 219, true);  // the probe ignores origin and clip
    EXPECT_EQ(g.SetBackColor(g.PaletteColor(50)), 50u);
    // BackColor keeps the colour as it was passed in, while the return value is the native one,
    // here a palette index.
    EXPECT_EQ(g.BackColor, 0x02A0A000u);
    EXPECT_EQ(g.SetBackColor(g.PaletteColor(60)), 0u) << "black is entry 0 first";
    // One off in every channel from entry 50, which is (0, 160, 160).
    EXPECT_EQ(g.NativeColor(RGB(1, 159, 161)), 50u) << "nearest entry";
    EXPECT_EQ(display->Surface().RawPixel(0, 0), 50u);
    EXPECT_TRUE(g.Canvas->HandleAllocated());
    EXPECT_EQ(g.Canvas->Pen.Mode, pmCopy);
}

TEST_F(PgraphTest, ClearScreenClearsEverythingAndKeepsTheViewportClip) {
    TPgraph g(display, 0, false);
    g.SetPaletteEntry(45, 0, 0, 160);
    display->UpdatePalette();
    g.SetViewport(10, 20, 109, 219, true);
    g.SetBackColor(g.PaletteColor(45));
    g.ClearScreen();
    TDirectDrawSurface& s = display->Surface();
    EXPECT_EQ(s.RawPixel(0, 0), 45u);
    EXPECT_EQ(s.RawPixel(639, 479), 45u);
    ASSERT_TRUE(g.ClipRegion);
    // The viewport's inclusive 109 and 219 become the region's exclusive edges 110 and 220.
    EXPECT_EQ(*g.ClipRegion, (Rect{10, 20, 110, 220}));
    EXPECT_EQ(s.Clipper(), g.Clipper);
    g.Canvas->SetPixel(0, 0, PALETTEINDEX(7));
    EXPECT_EQ(s.RawPixel(10, 20), 7u) << "drawing at (0, 0) lands on the origin";
    // Column 100 from an origin at 10 is surface column 110, the first one outside the clip.
    g.Canvas->SetPixel(100, 0, PALETTEINDEX(7));
    EXPECT_EQ(s.RawPixel(110, 20), 45u) << "outside the clip nothing changes";
}

TEST_F(PgraphTest, ClippingOffRemovesTheRegionAndDetachesTheClipper) {
    TPgraph g(display, 0, false);
    g.SetViewport(10, 20, 109, 219, true);
    // Switching the clip off still moves the origin, to (5, 5); only the region and the clipper
    // go.
    g.SetViewport(5, 5, 639, 479, false);
    EXPECT_FALSE(g.ClipRegion);
    EXPECT_EQ(display->Surface().Clipper(), nullptr);
    EXPECT_FALSE(g.Canvas->Handle().clipRegion);
    EXPECT_EQ(g.Canvas->Handle().viewportOrg, (Point{5, 5}));
}

TEST_F(PgraphTest, TheDeviceGoingTakesItsClipperOffTheBackBuffer) {
    {
        TPgraph g(display, 0, false);
        // Clipping is on, so the surface holds this device's clipper when the scope ends and the
        // device is destroyed.
        g.SetViewport(10, 20, 109, 219, true);
    }
    TDirectDrawSurface& s = display->Surface();
    EXPECT_EQ(s.Clipper(), nullptr);
    s.Fill(7);  // a fill reads the clipper the surface holds
    EXPECT_EQ(s.RawPixel(0, 0), 7u);
    EXPECT_EQ(s.RawPixel(639, 479), 7u);
}

TEST_F(PgraphTest, ShowScreenPresentsTheBackBufferThroughTheLoadedPalette) {
    TPgraph g(display, 0, false);
    g.SetPaletteEntry(48, 0, 160, 0);
    display->UpdatePalette();
    display->Surface().SetRawPixel(3, 4, 48);
    g.ShowScreen();
    ASSERT_FALSE(sim.frames.empty());
    EXPECT_EQ(sim.LastFrame().At(3, 4), (Rgb{0, 160, 0}));
    EXPECT_FALSE(g.Canvas->HandleAllocated());
    g.SetPaletteEntry(48, 0, 255, 0);
    // No second ShowScreen is needed: the palette update alone yields a frame, in which the pixel
    // still holds index 48.
    display->UpdatePalette();
    EXPECT_TRUE(sim.LastFrame().paletteOnly);
    EXPECT_EQ(sim.LastFrame().At(3, 4), (Rgb{0, 255, 0})) << "shown again in the new colour";
}

TEST_F(PgraphTest, ACanvasWithoutPixelsDoesNotAllowDrawing) {
    TPgraph g(display, 0, false);
    // Freed after the device is built, so that it is SetViewport that meets the surface without
    // pixels.
    display->Surface().Free();
    EXPECT_THROW(g.SetViewport(0, 0, 10, 10, false), EInvalidOperation);
}

TEST_F(PgraphTest, ADisplayWithoutItsDeviceGivesNoClipper) {
    TDXDraw* idle = new TDXDraw(form);
    EXPECT_THROW(TPgraph(idle, 8, true), Graph::EDirectDrawClipperError);
}

}  // namespace
