// Colour references and how they become raw pixel values.
#pragma once

#include <cstdint>

#include "framework/gdi/pixels.h"
#include "machine_interface/system/system.h"

namespace platform {

// Red in bits 0-7, green 8-15, blue 16-23; the top byte is the kind: 0 plain,
// 1 a palette index in bits 0-15, 2 an RGB colour matched against the palette.
using COLORREF = uint32_t;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 |
           static_cast<COLORREF>(b) << 16;
}
constexpr COLORREF PALETTEINDEX(uint16_t index) {
    return 0x01000000u | index;
}
constexpr COLORREF PALETTERGB(uint8_t r, uint8_t g, uint8_t b) {
    return 0x02000000u | RGB(r, g, b);
}
constexpr uint8_t GetRValue(COLORREF c) {
    return static_cast<uint8_t>(c);
}
constexpr uint8_t GetGValue(COLORREF c) {
    return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t GetBValue(COLORREF c) {
    return static_cast<uint8_t>(c >> 16);
}

// The 20 colours a palette update never changes: entries 0-9 and 246-255.
bool IsStaticEntry(int index);
const Palette& StaticPalette();  // the static colours at their entries, black elsewhere
// A palette with entries 0-9 and 246-255 forced to the static colours.
Palette WithStaticColours(const Palette& p);

// The index of the palette entry nearest to (r, g, b): an exact match first,
// ties to the lowest index; with staticOnly, among the static entries alone.
int NearestEntry(const Palette& palette, Rgb colour, bool staticOnly);

// The raw value a colour reference writes into pixels of the format. On 8
// bits: PALETTEINDEX is that index, PALETTERGB the nearest entry of the loaded
// palette (the static colours when there is none), plain RGB the nearest
// static colour. Otherwise the packed colour.
uint32_t ResolveColor(const PixelFormat& format, const Palette* loaded, COLORREF colour);
// The plain RGB colour a raw value shows.
COLORREF RawToColor(const PixelFormat& format, const Palette* loaded, uint32_t raw);

}  // namespace platform
