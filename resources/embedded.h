// Files compiled into the program by morvane_embed (cmake/Embed.cmake).
#pragma once

#include <cstddef>

namespace resources {

// The pictures b1 (the skull and crossbones) and b2 (the revolver), as BMP
// file bytes.
extern const unsigned char picture_b1[];
extern const std::size_t picture_b1_size;
extern const unsigned char picture_b2[];
extern const std::size_t picture_b2_size;

}  // namespace resources
