/*
 * Turns colour references into raw pixel values and back. Direct-colour formats go through Pack
 * and Unpack by their channel masks, while indexed formats go through a search of the 256 palette
 * entries. Ten colours at each end of the palette are fixed, and the same static table overwrites
 * those entries in a palette and stands in when none is loaded.
 */
#include "framework/gdi/color.h"

namespace platform {

namespace {

constexpr Rgb kLowStatics[10] = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                                 {192, 220, 192}, {166, 202, 240}};
constexpr Rgb kHighStatics[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                  {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                  {0, 255, 255},   {255, 255, 255}};

int Distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// Each mask has to be one contiguous run of at most 8 bits, since a channel loses its low bits by
// a right shift of 8 - bits. With red mask 0xF800 the shift is 11 and the width 5, so red 200
// becomes 200 >> 3 = 25, stored as 0xC800.
uint32_t Pack(const PixelFormat& f, Rgb c) {
    auto place = [](uint32_t mask, uint8_t value) -> uint32_t {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1) ++bits;
        return (static_cast<uint32_t>(value) >> (8 - bits)) << shift;
    };
    return place(f.redMask, c.r) | place(f.greenMask, c.g) | place(f.blueMask, c.b);
}

Rgb Unpack(const PixelFormat& f, uint32_t raw) {
    auto take = [raw](uint32_t mask) -> uint8_t {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        int bits = 0;
        while ((mask >> (shift + bits)) & 1) ++bits;
        const uint32_t max = (1u << bits) - 1;
        // Scales to 0-255 with rounding, so a full channel gives exactly 255; a 5-bit 25 gives (25
        // * 255 + 15) / 31 = 206.
        return static_cast<uint8_t>((((raw & mask) >> shift) * 255 + max / 2) / max);
    };
    return {take(f.redMask), take(f.greenMask), take(f.blueMask)};
}

}  // namespace

bool IsStaticEntry(int index) {
    return index < 10 || index >= 246;
}

const Palette& StaticPalette() {
    static const Palette p = [] {
        Palette s{};
        for (int i = 0; i < 10; ++i) {
            s[static_cast<size_t>(i)] = kLowStatics[i];
            s[static_cast<size_t>(246 + i)] = kHighStatics[i];
        }
        return s;
    }();
    return p;
}

Palette WithStaticColours(const Palette& p) {
    Palette out = p;
    for (int i = 0; i < 256; ++i)
        if (IsStaticEntry(i)) out[static_cast<size_t>(i)] = StaticPalette()[static_cast<size_t>(i)];
    return out;
}

int NearestEntry(const Palette& palette, Rgb colour, bool staticOnly) {
    // The largest possible distance is 3 * 255 * 255 = 195075, so the first entry examined
    // replaces this start value.
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        if (staticOnly && !IsStaticEntry(i)) continue;
        const int d = Distance(palette[static_cast<size_t>(i)], colour);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
            if (d == 0) break;
        }
    }
    return best;
}

uint32_t ResolveColor(const PixelFormat& format, const Palette* loaded, COLORREF colour) {
    const Rgb rgb{GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    const uint32_t kind = colour >> 24;
    if (!format.indexed()) return Pack(format, rgb);
    if (kind == 0x01) return colour & 0xFFFF;
    // Kinds other than 2 see the static entries alone, so a palette that went through
    // WithStaticColours gives them the same index whatever its other entries hold.
    return static_cast<uint32_t>(
        NearestEntry(loaded ? *loaded : StaticPalette(), rgb, kind != 0x02));
}

COLORREF RawToColor(const PixelFormat& format, const Palette* loaded, uint32_t raw) {
    if (!format.indexed()) {
        const Rgb c = Unpack(format, raw);
        return RGB(c.r, c.g, c.b);
    }
    const Rgb c = (loaded ? *loaded : StaticPalette())[raw & 0xFF];
    return RGB(c.r, c.g, c.b);
}

}  // namespace platform
