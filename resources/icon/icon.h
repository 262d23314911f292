// MAINICON, the program's icon, embedded from its text picture beside this file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace resources {

struct IconImage {
    int size = 0;                // square: size x size pixels
    std::vector<uint32_t> argb;  // 0xAARRGGBB, rows top down, all opaque
};

// An icon from its text source: comment lines starting with ';', at most 16
// lines "colour C RRGGBB" naming a colour by one character, then one row of
// those characters per pixel row, as many rows as columns. nullopt when the
// text is not such a picture.
std::optional<IconImage> ParseIcon(std::string_view text);

// The 32 x 32 icon.
const IconImage& MainIcon();

}  // namespace resources
