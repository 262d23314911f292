// The picture and palettes the probe shows, shared with the tests that check
// the screen for them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace e2e {

constexpr int kProbeWidth = 640, kProbeHeight = 480;

struct ProbeColour {
    uint8_t r = 0, g = 0, b = 0;
};

// Quadrants of indices 1-4, a one-pixel frame of 5 and a diagonal of 6, so that
// placement, scale and edges all show.
inline std::vector<uint8_t> ProbePattern() {
    std::vector<uint8_t> p(size_t(kProbeWidth) * kProbeHeight);
    for (int y = 0; y < kProbeHeight; ++y) {
        for (int x = 0; x < kProbeWidth; ++x) {
            uint8_t v = uint8_t(1 + (x >= kProbeWidth / 2) + 2 * (y >= kProbeHeight / 2));
            if (x == 0 || y == 0 || x == kProbeWidth - 1 || y == kProbeHeight - 1) v = 5;
            if (x == y) v = 6;
            p[size_t(y) * kProbeWidth + x] = v;
        }
    }
    return p;
}

// A grid where every pixel differs from its eight neighbours (indices 1-9,
// in the grid palette), so that a pixel dropped, doubled or mixed shows.
// Inside the patch [x0, x1) x [y0, y1), if one is given, each index i is 10 - i.
struct ProbePatch {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline std::vector<uint8_t> ProbeGrid(ProbePatch patch = {}) {
    std::vector<uint8_t> p(size_t(kProbeWidth) * kProbeHeight);
    for (int y = 0; y < kProbeHeight; ++y) {
        for (int x = 0; x < kProbeWidth; ++x) {
            const auto v = uint8_t(1 + x % 3 + 3 * (y % 3));
            const bool in = x >= patch.x0 && x < patch.x1 && y >= patch.y0 && y < patch.y1;
            p[size_t(y) * kProbeWidth + x] = in ? uint8_t(10 - v) : v;
        }
    }
    return p;
}

inline std::array<ProbeColour, 256> ProbeGridPalette() {
    std::array<ProbeColour, 256> c{};
    c[1] = {255, 0, 0};
    c[2] = {0, 255, 0};
    c[3] = {0, 0, 255};
    c[4] = {255, 255, 0};
    c[5] = {0, 255, 255};
    c[6] = {255, 0, 255};
    c[7] = {255, 255, 255};
    c[8] = {128, 64, 0};
    c[9] = {0, 0, 0};
    return c;
}

// The second palette gives every index used another colour.
inline std::array<ProbeColour, 256> ProbePalette(bool second) {
    std::array<ProbeColour, 256> c{};
    if (!second) {
        c[1] = {200, 0, 0};
        c[2] = {0, 200, 0};
        c[3] = {0, 0, 200};
        c[4] = {200, 200, 0};
        c[5] = {255, 255, 255};
        c[6] = {0, 200, 200};
    } else {
        c[1] = {10, 20, 30};
        c[2] = {250, 128, 0};
        c[3] = {128, 0, 250};
        c[4] = {40, 240, 80};
        c[5] = {90, 90, 90};
        c[6] = {255, 0, 128};
    }
    return c;
}

}  // namespace e2e
