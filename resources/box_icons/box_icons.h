// The message boxes' three icons, embedded from the text pictures beside this
// file.
#pragma once

#include <string_view>

namespace resources {

enum class BoxIcon { Error, Exclamation, Information };

// The source text of an icon: 32 rows of 32 pixels, each a character of the
// legend in the file's heading; lines starting with ';' are comments.
std::string_view BoxIconSource(BoxIcon icon);

}  // namespace resources
