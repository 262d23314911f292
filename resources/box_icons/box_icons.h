// The message boxes' three icons, embedded from the text pictures beside this
// file.
#pragma once

#include <string_view>

namespace resources {

enum class BoxIcon { Error, Exclamation, Information };

// The source text of an icon, a 32 x 32 picture as resources::ParseIcon reads
// it (resources/icon/icon.h).
std::string_view BoxIconSource(BoxIcon icon);

}  // namespace resources
