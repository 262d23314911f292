/*
 * Stores pixels of 1 to 32 bits in one byte array and reads or writes them one at a time. Allocate
 * fixes the size, format and row pitch that RawPixel and SetRawPixel use to find a pixel, and both
 * ignore coordinates outside the buffer.
 */
#include "framework/gdi/pixels.h"

#include <cstddef>

namespace platform {

void PixelBuffer::Allocate(int width, int height, PixelFormat format) {
    // Set before the size check, so a buffer without pixels still reports the requested format.
    format_ = format;
    if (width <= 0 || height <= 0) {
        Deallocate();
        return;
    }
    width_ = width;
    height_ = height;
    // Rounds the row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which take 4
    // units or 16 bytes.
    pitch_ = ((width * format.bitCount + 31) / 32) * 4;
    bits_.assign(static_cast<size_t>(pitch_) * static_cast<size_t>(height), 0);
}

void PixelBuffer::Deallocate() {
    width_ = height_ = pitch_ = 0;
    bits_.clear();
    // clear() alone would keep the memory reserved.
    bits_.shrink_to_fit();
}

uint32_t PixelBuffer::RawPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* row = bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_);
    const auto ux = static_cast<size_t>(x);
    switch (format_.bitCount) {
        case 1:
            // The leftmost pixel of a byte is its highest bit, and at 4 bits the even x has the
            // high half.
            return (row[ux / 8] >> (7 - ux % 8)) & 1u;
        case 4:
            return (row[ux / 2] >> (ux % 2 ? 0 : 4)) & 0xFu;
        case 8:
            return row[ux];
        case 16:
            // Values are assembled low byte first, so the result does not depend on the byte order
            // of the machine.
            return static_cast<uint32_t>(row[ux * 2] | row[ux * 2 + 1] << 8);
        case 24:
            return static_cast<uint32_t>(row[ux * 3] | row[ux * 3 + 1] << 8 |
                                         row[ux * 3 + 2] << 16);
        case 32:
            // Widened before shifting, because a byte promoted to int could be shifted into the
            // sign bit by 24.
            return static_cast<uint32_t>(row[ux * 4]) |
                   static_cast<uint32_t>(row[ux * 4 + 1]) << 8 |
                   static_cast<uint32_t>(row[ux * 4 + 2]) << 16 |
                   static_cast<uint32_t>(row[ux * 4 + 3]) << 24;
        default:
            return 0;
    }
}

void PixelBuffer::SetRawPixel(int x, int y, uint32_t v) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* row = bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_);
    const auto ux = static_cast<size_t>(x);
    auto byte = [](uint32_t value, int shift) { return static_cast<uint8_t>(value >> shift); };
    switch (format_.bitCount) {
        case 1: {
            const auto bit = static_cast<uint8_t>(0x80u >> (ux % 8));
            // Neighbouring pixels share this byte, so only the one bit is changed.
            row[ux / 8] = static_cast<uint8_t>((v & 1) ? row[ux / 8] | bit : row[ux / 8] & ~bit);
            break;
        }
        case 4: {
            const int shift = ux % 2 ? 0 : 4;
            row[ux / 2] =
                static_cast<uint8_t>((row[ux / 2] & ~(0xF << shift)) | (v & 0xF) << shift);
            break;
        }
        case 8:
            row[ux] = byte(v, 0);
            break;
        case 16:
            row[ux * 2] = byte(v, 0);
            row[ux * 2 + 1] = byte(v, 8);
            break;
        case 24:
            row[ux * 3] = byte(v, 0);
            row[ux * 3 + 1] = byte(v, 8);
            row[ux * 3 + 2] = byte(v, 16);
            break;
        case 32:
            for (int i = 0; i < 4; ++i) row[ux * 4 + static_cast<size_t>(i)] = byte(v, 8 * i);
            break;
        default:
            break;
    }
}

}  // namespace platform
