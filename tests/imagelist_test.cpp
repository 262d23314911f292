// The image list: DIB decoding, the colour-table builder and the two
// embedded pictures with the palette the game builds from them.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "framework/display/imagelist.h"
#include "framework/gdi/color.h"
#include "resources/embedded.h"

using namespace platform;

namespace {

// Little-endian, lowest byte first: 1078 is stored as 36 04 00 00. The buffer must already reach
// at + 4, since nothing grows it.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A 3 x 2 bottom-up 8-bit BMP: rows padded to 4 bytes, pixel (x, y) = 1 + x + 3 y.
std::vector<uint8_t> SmallBmp() {
    // File header, info header, then 256 table entries of 4 bytes: the pixels start at byte 1078
    // and the whole file is 1086 bytes.
    const size_t offset = 14 + 40 + 1024;
    // Fields not written below stay zero, which for a BMP means no compression and, in the
    // colours-used field, a full table of 256.
    std::vector<uint8_t> b(offset + 2 * 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(offset));
    Put32(b, 14, 40);
    Put32(b, 18, 3);
    Put32(b, 22, 2);
    Put16(b, 26, 1);
    Put16(b, 28, 8);
    // The table starts at byte 54 and stores each entry as blue, green, red, reserved, hence the +
    // 2.
    for (size_t i = 0; i < 256; ++i) b[54 + i * 4 + 2] = static_cast<uint8_t>(i);  // red = i
    // The bottom row is stored first, so y = 0 goes to the second stored row. The pixel bytes come
    // out as 4 5 6 0 1 2 3 0, the zeros being padding.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            b[offset + static_cast<size_t>((1 - y) * 4 + x)] = static_cast<uint8_t>(1 + x + 3 * y);
    return b;
}

TEST(Dib, DecodesBottomUpAndTopDownRowsWithTheirTable) {
    std::vector<uint8_t> bmp = SmallBmp();
    const TDIB up = TDIB::FromBmp(bmp.data(), bmp.size());
    EXPECT_EQ(up.Width(), 3);
    EXPECT_EQ(up.Height(), 2);
    EXPECT_EQ(up.Pixel(0, 0), 1);
    EXPECT_EQ(up.Pixel(2, 1), 6);
    EXPECT_EQ(up.ColorTable[200], (RGBQUAD{0, 0, 200, 0}));

    // A negative height marks top-down storage. The bytes are unchanged, so the first stored row,
    // 4 5 6, is now row 0 and 1 2 3 is row 1.
    Put32(bmp, 22, static_cast<uint32_t>(-2));  // the same rows read top-down
    const TDIB down = TDIB::FromBmp(bmp.data(), bmp.size());
    EXPECT_EQ(down.Pixel(0, 0), 4);
    EXPECT_EQ(down.Pixel(2, 1), 3);
}

// One change to the valid picture from SmallBmp. In the cutting form, value is the new length and
// width is not used.
struct Broken {
    const char* what;
    size_t at;  // byte to change, or SIZE_MAX to cut the file to `value` bytes
    int width;  // 2 or 4 bytes written at `at`
    uint32_t value;
};

TEST(Dib, BrokenPicturesGiveAClearExceptionNeverACrash) {
    // Offsets are those of the BMP headers: 10 pixel start, 14 header size, 18 width, 22 height,
    // 26 planes, 28 bits, 30 compression, 46 colours used. Pixels at 1054 would overlap the table,
    // which ends at 1078, and a cut to 1083 bytes leaves 5 of the 8 pixel bytes.
    const Broken cases[] = {
        {"no signature", 0, 2, 0x4D41},
        {"header size", 14, 4, 12},
        {"24 bits", 28, 2, 24},
        {"4 bits", 28, 2, 4},
        {"two planes", 26, 2, 2},
        {"run-length compressed", 30, 4, 1},
        {"zero width", 18, 4, 0},
        {"negative width", 18, 4, static_cast<uint32_t>(-3)},
        {"zero height", 22, 4, 0},
        {"huge height", 22, 4, 0x7FFFFFFF},
        {"too many colours", 46, 4, 257},
        {"pixels before the table ends", 10, 4, 54 + 1000},
        {"pixels past the end", 10, 4, 0xFFFFFFF0},
        {"cut in the pixels", SIZE_MAX, 0, 14 + 40 + 1024 + 5},
        {"cut in the header", SIZE_MAX, 0, 30},
        {"empty", SIZE_MAX, 0, 0},
    };
    for (const Broken& c : cases) {
        // A fresh copy for each case, so exactly one thing is wrong at a time.
        std::vector<uint8_t> bmp = SmallBmp();
        // Must be tested before the writes, because SIZE_MAX is no usable index.
        if (c.at == SIZE_MAX)
            bmp.resize(c.value);
        else if (c.width == 2)
            Put16(bmp, c.at, c.value);
        else
            Put32(bmp, c.at, c.value);
        try {
            TDIB::FromBmp(bmp.data(), bmp.size());
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const EInvalidGraphic& e) {
            // Searching backwards from position 0 can match only at the start, so this checks the
            // message's prefix and leaves its ending free.
            EXPECT_EQ(std::string(e.what()).rfind("Bitmap image is not valid", 0), 0u) << c.what;
        }
    }
    EXPECT_THROW(TDIB::FromBmp(nullptr, 0), EInvalidGraphic);
}

// Takes red, green, blue but fills the struct in its own order of blue, green, red, reserved.
RGBQUAD Quad(uint8_t r, uint8_t g, uint8_t b) {
    return {b, g, r, 0};
}

// New colours go in from entry 8, by picture and then by table index. Black and 192,192,192 are
// fixed colours and take no entry, and the second 1,2,3 is a repeat, so only entries 8, 9 and 10
// are filled.
TEST(PictureCollection, TheTableStartsFixedAndTakesEachNewColourOnceInOrder) {
    TPictureCollection items;
    auto first = std::make_unique<TDIB>(1, 1);
    auto second = std::make_unique<TDIB>(1, 1);
    // An all-black start keeps whatever table a new picture has from adding colours of its own.
    first->ColorTable.fill(Quad(0, 0, 0));
    second->ColorTable.fill(Quad(0, 0, 0));
    first->ColorTable[3] = Quad(10, 20, 30);
    first->ColorTable[4] = Quad(192, 192, 192);  // a fixed colour already
    first->ColorTable[200] = Quad(1, 2, 3);
    second->ColorTable[0] = Quad(1, 2, 3);  // in the first picture already
    second->ColorTable[1] = Quad(7, 7, 7);
    items.Add().Picture.Graphic = std::move(first);
    items.Add();  // an item without a picture adds nothing
    items.Add().Picture.Graphic = std::move(second);

    const TColorTable t = items.MakeColorTable();
    const Palette& statics = StaticPalette();
    for (size_t i : {0u, 7u, 248u, 255u})
        EXPECT_EQ(t[i], Quad(statics[i].r, statics[i].g, statics[i].b)) << i;
    EXPECT_EQ(t[8], Quad(10, 20, 30));
    EXPECT_EQ(t[9], Quad(1, 2, 3));
    EXPECT_EQ(t[10], Quad(7, 7, 7));
    // Entries left over stay black.
    EXPECT_EQ(t[11], Quad(0, 0, 0));
    EXPECT_EQ(t[246], Quad(0, 0, 0)) << "static entries 246, 247 are not fixed";
}

// Entries 8 to 247 give 240 places for 512 different colours. The first picture's colour i lands
// at 8 + i, so entry 247 holds i = 239; its last 16 colours and the whole second picture are
// dropped, and fixed entry 248 is not overwritten.
TEST(PictureCollection, AFullTableStopsAtEntry247) {
    TPictureCollection items;
    for (int p = 0; p < 2; ++p) {
        auto dib = std::make_unique<TDIB>(1, 1);
        for (int i = 0; i < 256; ++i)
            dib->ColorTable[static_cast<size_t>(i)] =
                Quad(static_cast<uint8_t>(i), static_cast<uint8_t>(p + 1), 99);
        items.Add().Picture.Graphic = std::move(dib);
    }
    const TColorTable t = items.MakeColorTable();
    EXPECT_EQ(t[8], Quad(0, 1, 99));
    EXPECT_EQ(t[247], Quad(239, 1, 99));
    EXPECT_EQ(t[248], Quad(128, 128, 128));
}

// The embedded pictures and the display table the game builds from them.
class Pictures : public ::testing::Test {
protected:
    // Both pictures are decoded anew for each test; if decoding throws, the test fails before its
    // body runs.
    Pictures()
        : b1(TDIB::FromBmp(resources::picture_b1, resources::picture_b1_size)),
          b2(TDIB::FromBmp(resources::picture_b2, resources::picture_b2_size)) {}
    // Collects table indexes, not colours. The set is ordered, so its first and last elements are
    // the lowest and highest index in use.
    static std::set<int> Used(const TDIB& d) {
        std::set<int> used;
        for (int y = 0; y < d.Height(); ++y)
            for (int x = 0; x < d.Width(); ++x) used.insert(d.Pixel(x, y));
        return used;
    }
    TDIB b1, b2;
};

TEST_F(Pictures, HaveTheirSizesStaticEntriesAndPixelEntries) {
    EXPECT_EQ(b1.Width(), 200);
    EXPECT_EQ(b1.Height(), 209);
    EXPECT_EQ(b2.Width(), 450);
    EXPECT_EQ(b2.Height(), 450);
    const Palette& statics = StaticPalette();
    for (const TDIB* d : {&b1, &b2})
        for (size_t i = 0; i < 256; ++i) {
            // Other entries belong to the picture itself and may differ between the two.
            if (!IsStaticEntry(static_cast<int>(i))) continue;
            EXPECT_EQ(d->ColorTable[i], Quad(statics[i].r, statics[i].g, statics[i].b)) << i;
        }
    EXPECT_EQ(b1.ColorTable[10], Quad(4, 2, 4));
    EXPECT_EQ(b1.ColorTable[25], Quad(252, 250, 252));
    EXPECT_EQ(b2.ColorTable[10], Quad(1, 0, 1));
    EXPECT_EQ(b2.ColorTable[24], Quad(136, 136, 136));
    const std::set<int> u1 = Used(b1), u2 = Used(b2);
    EXPECT_GE(*u1.begin(), 10);
    EXPECT_LE(*u1.rbegin(), 25);
    EXPECT_GE(u1.size(), 14u) << "shaded in the greys";
    // The second picture may also use entry 7, one of the static ones; the first stays within 10
    // to 25.
    for (int e : u2) EXPECT_TRUE(e == 7 || (e >= 10 && e <= 24)) << e;
    EXPECT_GE(u2.size(), 12u);
    EXPECT_EQ(b1.Pixel(0, 0), 10) << "near-black background";
    EXPECT_EQ(b2.Pixel(0, 0), 10);
}

TEST_F(Pictures, TheBuiltTableLeavesTheGamesEntriesFreeAndShowsEveryPictureColour) {
    TPictureCollection items;
    // The list gets copies, because b1 and b2 are still needed for the comparison at the end.
    items.Add().Picture.Graphic = std::make_unique<TDIB>(b1);
    items.Add().Picture.Graphic = std::make_unique<TDIB>(b2);
    const TColorTable t = items.MakeColorTable();
    // Black counts as unfilled here, so last ends as the highest entry from 8 to 247 that received
    // a colour, or 0 if none did.
    int last = 0;
    for (int i = 8; i < 248; ++i)
        if (!(t[static_cast<size_t>(i)] == Quad(0, 0, 0))) last = i;
    EXPECT_LE(last, 44) << "the pictures' colours end before the game's entries";
    for (int game : {45, 48, 50, 52, 60, 64})
        EXPECT_EQ(t[static_cast<size_t>(game)], Quad(0, 0, 0));

    // No pixel of either picture may have one of these colours; unused table entries are not
    // checked.
    const RGBQUAD gameColours[] = {Quad(0, 0, 0),   Quad(255, 255, 255), Quad(0, 0, 160),
                                   Quad(0, 160, 0), Quad(0, 160, 160),   Quad(160, 0, 160)};
    for (const TDIB* d : {&b1, &b2})
        for (int e : Used(*d)) {
            // The built table is searched by colour because the index changes: the first picture's
            // entry 10 is 4,2,4, while the builder numbers new colours from 8 in order of arrival.
            const RGBQUAD c = d->ColorTable[static_cast<size_t>(e)];
            for (const RGBQUAD& gc : gameColours) EXPECT_FALSE(c == gc) << "entry " << e;
            EXPECT_NE(std::find(t.begin(), t.end(), c), t.end()) << "entry " << e << " shows";
        }
}

}  // namespace
