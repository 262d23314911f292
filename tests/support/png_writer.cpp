/*
 * Turns raw pixels into a PNG held in memory, without a compression library, and reads and writes
 * whole files. EncodeIndexed and EncodeRgb choose the colour type and row size, then hand over to
 * Encode, which wraps the rows in a zlib stream of stored blocks and frames each part with Chunk.
 */
#include "tests/support/png_writer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testpng {

namespace {

// The remainder comes back without the final inversion, which Chunk applies. The table is built
// once, on the first call, from the bit-reversed polynomial.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, while the checksum also covers the four type letters, so both
// are joined in body first.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Be32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Be32(out, Crc32(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// The picture's rows, each of bytesPerRow bytes, after its header and any
// chunk between (the palette).
std::vector<uint8_t> Encode(int width, int height, uint8_t colourType,
                            const std::vector<uint8_t>& plte, const std::vector<uint8_t>& rows,
                            size_t bytesPerRow) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Be32(header, static_cast<uint32_t>(width));
    Be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, colourType, 0, 0, 0});  // 8 bits a sample, no interlace
    Chunk(out, "IHDR", header);
    if (!plte.empty()) Chunk(out, "PLTE", plte);

    std::vector<uint8_t> raw;  // each row: filter 0, then its bytes
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rows.begin() + static_cast<ptrdiff_t>(y * bytesPerRow),
                   rows.begin() + static_cast<ptrdiff_t>((y + 1) * bytesPerRow));
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // A stored block holds at most 65535 bytes. A 640 x 480 indexed picture gives 480 * 641 =
    // 307680 raw bytes, so four full blocks and a last one of 45540. The at == 0 case still writes
    // one final block when there are no rows.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        // The block's length and then its complement, both low byte first, unlike the PNG's own
        // fields.
        z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                 raw.begin() + static_cast<ptrdiff_t>(at + n));
        if (n == 0) break;
    }
    // Adler-32 over the uncompressed bytes, filter bytes included; both sums stay below 65521, so
    // b fits the upper 16 bits.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, b << 16 | a);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeIndexed(int width, int height, const std::vector<uint8_t>& pixels,
                                   const platform::Palette& palette) {
    std::vector<uint8_t> plte;
    for (const platform::Rgb& c : palette) plte.insert(plte.end(), {c.r, c.g, c.b});
    return Encode(width, height, 3, plte, pixels, static_cast<size_t>(width));
}

std::vector<uint8_t> EncodeRgb(int width, int height, const std::vector<uint8_t>& rgb) {
    return Encode(width, height, 2, {}, rgb, 3 * static_cast<size_t>(width));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an exception.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace testpng
