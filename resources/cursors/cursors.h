// The program's six cursor resources (1, 2, 45, 48, 50, 52), embedded from the
// text pictures beside this file.
#pragma once

#include <cstdint>
#include <string_view>

namespace resources {

// The source text of cursor resource id; empty when the program has none.
std::string_view CursorSource(uint32_t id);

}  // namespace resources
