// A small PNG writer for 8-bit indexed and RGB pictures: stored
// (uncompressed) deflate blocks, so it needs no zlib and gives the same bytes
// every time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine_interface/system/system.h"

namespace testpng {

// rows: height rows of width palette indexes each.
std::vector<uint8_t> EncodeIndexed(int width, int height, const std::vector<uint8_t>& pixels,
                                   const platform::Palette& palette);
// rgb: height rows of width red, green, blue triples.
std::vector<uint8_t> EncodeRgb(int width, int height, const std::vector<uint8_t>& rgb);
std::vector<uint8_t> ReadFile(const std::string& path);
// Throws std::runtime_error when the file cannot be written whole.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace testpng
