// Pages: pictures loaded into off-screen surfaces and put onto the back buffer.
#include "framework/display/imagelist.h"
#include "tests/graph_fixture.h"

using namespace platform;

namespace {

// A 5 x 4 picture whose pixels are entries 10 + x + 5 y of a grey ramp, with
// entry 10 (its top-left pixel and a hole at (2, 2)) black.
TDIB Ramp() {
    TDIB dib(5, 4);
    // Every colour table entry starts black, so only the entries the picture uses get a colour of
    // their own. The loops below reach entries 10 (x = 0, y = 0) to 29 (x = 4, y = 3).
    for (int i = 0; i < 256; ++i) dib.ColorTable[static_cast<size_t>(i)] = {0, 0, 0, 0};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const int e = 10 + x + 5 * y;
            // The factor 8 keeps neighbouring greys well apart and still within a byte: entry 11
            // becomes 89 and entry 29 becomes 233.
            const auto grey = static_cast<uint8_t>(e * 8 + 1);  // no static colour
            dib.ColorTable[static_cast<size_t>(e)] = {grey, grey, grey, 0};
            dib.SetPixel(x, y, static_cast<uint8_t>(e));
        }
    // This has to follow the loop, which has just made entry 10 grey 81. The pixel at (2, 2) held
    // entry 22 and is pointed at entry 10 instead, so the picture has a black pixel inside as well
    // as at its corner.
    dib.ColorTable[10] = {0, 0, 0, 0};
    dib.SetPixel(2, 2, 10);
    return dib;
}

// Each test starts with page 1 created and holding the 5 x 4 ramp; the other slots it uses it
// fills itself.
class PagesTest : public GraphTest {
protected:
    PagesTest() {
        // The display shows the ramp's colours at the ramp's own entries.
        const TDIB ramp = Ramp();
        // Entry 10 is left out because the page's black is expected at entry 0. The display's
        // palette must be in place before LoadPage, which matches the picture's colours against
        // it.
        for (int e = 11; e < 30; ++e)
            display->ColorTable[static_cast<size_t>(e)] = ramp.ColorTable[static_cast<size_t>(e)];
        display->UpdatePalette();
        g->CreatePage(1, true);
        g->LoadPage(1, ramp);
    }
    // What the page's pixel (px, py) became on the back buffer: its entry.
    static uint32_t PageValue(int px, int py) {
        // Both black pixels come out as 0 although the picture stores them as 10. The others keep
        // their entry, so (1, 0) gives 11 and (4, 3) gives 29.
        if ((px == 0 && py == 0) || (px == 2 && py == 2)) return 0;
        return static_cast<uint32_t>(10 + px + 5 * py);
    }
};

TEST_F(PagesTest, APictureIsMatchedToTheLoadedPalette) {
    TDirectDrawSurface& page = *g->Pages[1];
    ASSERT_EQ(page.Width(), 5);
    ASSERT_EQ(page.Height(), 4);
    EXPECT_EQ(page.RawPixel(0, 0), 0u) << "black is entry 0 first";
    EXPECT_EQ(page.RawPixel(4, 3), 29u);
    EXPECT_EQ(page.PageLockCount(), 1);
    EXPECT_EQ(page.ColorKey(), 0u);
}

// One call of PutPage and the viewport it runs under. The position is relative to the origin, also
// when clip is false.
struct PutCase {
    const char* what;
    int x, y;
    Point origin;
    bool clip;  // the viewport from the origin to (origin + 9, origin + 9)
    bool transparent;
};

TEST_F(PagesTest, PutPagePlacesThePageByTheOriginCutAtEdgesAndViewport) {
    const PutCase cases[] = {
        {"at (x, y)", 30, 40, {0, 0}, false, false},
        {"moved by the origin", 30, 40, {10, 20}, false, false},
        {"over the left edge", -2, 40, {0, 0}, false, false},
        {"over the top edge", 30, -3, {0, 0}, false, false},
        {"over the right edge", 637, 40, {0, 0}, false, false},
        {"over the bottom edge", 30, 477, {0, 0}, false, false},
        {"over the right edge by the origin", 630, 40, {8, 0}, false, false},
        {"wholly outside", 640, 480, {0, 0}, false, false},
        {"cut by the viewport's left and top", -3, -2, {100, 100}, true, false},
        {"cut by the viewport's right and bottom", 7, 8, {100, 100}, true, false},
        {"transparent on key 0", 30, 40, {0, 0}, false, true},
        {"transparent and clipped", 8, -1, {100, 100}, true, true},
    };
    for (const PutCase& c : cases) {
        // The case before may have left a clipping viewport, so the whole display is opened up
        // before the fill.
        g->SetViewport(0, 0, 639, 479, false);
        // The page only yields 0 and 11 to 29, so a 7 can only be a pixel that PutPage left alone.
        Surface().Fill(7);
        g->SetViewport(c.origin.x, c.origin.y, c.origin.x + 9, c.origin.y + 9, c.clip);
        g->PutPage(1, c.x, c.y, c.transparent, 0);
        const int wrong = Count([&](int x, int y, uint32_t v) {
            // Each back buffer pixel is traced back to the page by undoing the position and the
            // origin. With position (30, 40) and origin (10, 20), pixel (40, 60) is page pixel (0,
            // 0).
            const int px = x - c.x - c.origin.x, py = y - c.y - c.origin.y;
            const bool onPage = px >= 0 && px < 5 && py >= 0 && py < 4;
            // The viewport's corners are inclusive, so it is 10 pixels wide and high. At (7, 8)
            // from origin (100, 100) only columns 107 to 109 and rows 108 to 109 of the page
            // remain.
            const bool inView = !c.clip || (x >= c.origin.x && x < c.origin.x + 10 &&
                                            y >= c.origin.y && y < c.origin.y + 10);
            uint32_t expected = 7;
            if (onPage && inView && !(c.transparent && PageValue(px, py) == 0))
                expected = PageValue(px, py);
            return v != expected;
        });
        EXPECT_EQ(wrong, 0) << c.what;
        EXPECT_EQ(g->Pages[1]->ColorKey(), 0u);
    }
}

TEST_F(PagesTest, ThePositionKeySetsTheColourKeyAndTheViewportComesBack) {
    Surface().Fill(7);
    g->SetViewport(10, 20, 109, 219, true);
    // Key 29 is the value of the page's last pixel (4, 3), which lands on (14, 23) under the
    // origin (10, 20).
    g->PutPage(1, 0, 0, true, 29);
    EXPECT_EQ(g->Pages[1]->ColorKey(), 29u);
    EXPECT_EQ(At(14, 23), 7u) << "the key's pixel is skipped";
    EXPECT_EQ(At(13, 23), 28u);
    EXPECT_EQ(At(10, 20), 0u) << "black is no key now";
    ASSERT_TRUE(g->Canvas->HandleAllocated());
    // PutPage must leave the origin and clipper as SetViewport made them, or the next drawing
    // would land elsewhere.
    EXPECT_EQ(g->Canvas->Handle().viewportOrg, (Point{10, 20}));
    EXPECT_EQ(Surface().Clipper(), g->Clipper);
}

TEST_F(PagesTest, EmptySlotsAndPagesWithoutPixelsDrawNothing) {
    // The snapshot takes whole rows by pitch, so a stray write beyond the visible width would show
    // too.
    const std::vector<uint8_t> before(Surface().Bits(), Surface().Bits() + Surface().Pitch() * 480);
    g->PutPage(3, 0, 0, false, 0);  // empty slot
    g->CreatePage(2, true);
    g->PutPage(2, 0, 0, false, 0);  // created, never loaded
    const TDIB empty(0, 7);
    g->LoadPage(2, empty);
    EXPECT_FALSE(g->Pages[2]->HasPixels());
    EXPECT_EQ(g->Pages[2]->PageLockCount(), 0) << "no lock without pixels";
    g->PutPage(2, 0, 0, false, 0);
    g->LoadPage(4, Ramp());  // empty slot: nothing
    EXPECT_EQ(g->Pages[4], nullptr);
    EXPECT_EQ(std::vector<uint8_t>(Surface().Bits(), Surface().Bits() + Surface().Pitch() * 480),
              before);
    EXPECT_TRUE(g->Canvas->HandleAllocated()) << "the viewport step still happens";
}

TEST_F(PagesTest, LoadingAgainReplacesThePixelsAndFreeingUnlocks) {
    const TDIB big(200, 209);
    g->LoadPage(1, big);
    TDirectDrawSurface* page = g->Pages[1];
    EXPECT_EQ(page->Width(), 200);
    EXPECT_EQ(page->Height(), 209);
    // The count runs on over both loads: one lock from the fixture's ramp and one from this
    // picture.
    EXPECT_EQ(page->PageLockCount(), 2) << "the new surface is locked again";
    const size_t surfaces = display->DDraw()->SurfaceCount();
    g->FreePage(1);
    EXPECT_EQ(g->Pages[1], nullptr);
    EXPECT_EQ(display->DDraw()->SurfaceCount(), surfaces - 1);
    g->FreePage(1);  // an empty slot: nothing

    g->CreatePage(5, false);
    g->LoadPage(5, big);
    EXPECT_EQ(g->Pages[5]->PageLockCount(), 0) << "video memory is not page-locked";
    g->FreePage(5);
    g->CreatePage(6, true);
    g->FreePage(6);  // never loaded: freed without an unlock
    EXPECT_EQ(g->Pages[6], nullptr);
}

// A picture of 65536 x 65536 pixels, 2^32 in all, which is more than a surface can be made for.
// DrawInto reports a failure because the load must raise before it draws.
class HugeGraphic : public TGraphic {
public:
    int Width() const override { return 1 << 16; }
    int Height() const override { return 1 << 16; }
    void DrawInto(TDirectDrawSurface&) const override { ADD_FAILURE() << "never drawn"; }
};

TEST_F(PagesTest, ASurfaceThatCannotBeMadeRaisesAndLeavesNoPixels) {
    try {
        g->LoadPage(1, HugeGraphic());
        FAIL() << "no exception";
    } catch (const Graph::EDirectDrawSurfaceError& e) {
        EXPECT_STREQ(e.what(), "Surface cannot be made");
    }
    // The ramp loaded by the fixture is gone as well: a failed load does not fall back to the
    // previous picture.
    EXPECT_FALSE(g->Pages[1]->HasPixels());
}

}  // namespace
