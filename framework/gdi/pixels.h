// Pixels in memory in one of the surface formats, rows padded to 32 bits:
// what the canvas draws on.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct PixelFormat {
    int bitCount = 8;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;

    static PixelFormat Indexed(int bits) { return {bits, 0, 0, 0}; }
    static PixelFormat Rgb565() { return {16, 0xF800, 0x07E0, 0x001F}; }
    static PixelFormat Rgb555() { return {16, 0x7C00, 0x03E0, 0x001F}; }
    static PixelFormat Rgb24() { return {24, 0xFF0000, 0x00FF00, 0x0000FF}; }
    static PixelFormat Rgb32() { return {32, 0xFF0000, 0x00FF00, 0x0000FF}; }
    bool indexed() const { return bitCount <= 8; }
};

class PixelBuffer {
public:
    bool HasPixels() const { return width_ > 0 && height_ > 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const PixelFormat& Format() const { return format_; }
    int Pitch() const { return pitch_; }
    uint8_t* Bits() { return bits_.data(); }
    const uint8_t* Bits() const { return bits_.data(); }

    // The raw value at (x, y) in the buffer's own format; 0 outside.
    uint32_t RawPixel(int x, int y) const;
    void SetRawPixel(int x, int y, uint32_t value);

protected:
    // Makes (or remakes) the pixels, all zero; 0 x 0 leaves none.
    void Allocate(int width, int height, PixelFormat format);
    void Deallocate();

    int width_ = 0, height_ = 0, pitch_ = 0;
    PixelFormat format_;
    std::vector<uint8_t> bits_;
};

}  // namespace platform
