/*
 * Finds a cursor's embedded source by its numeric id and returns a view straight into the
 * linked-in bytes, so nothing is copied or freed.
 */
#include "resources/cursors/cursors.h"

#include <cstddef>

namespace resources {

// A new cursor needs its array and size declared here and a case in CursorSource.
extern const unsigned char cursor_1[], cursor_2[], cursor_45[], cursor_48[], cursor_50[],
    cursor_52[];
extern const std::size_t cursor_1_size, cursor_2_size, cursor_45_size, cursor_48_size,
    cursor_50_size, cursor_52_size;

namespace {

std::string_view View(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

std::string_view CursorSource(uint32_t id) {
    switch (id) {
        case 1:
            return View(cursor_1, cursor_1_size);
        case 2:
            return View(cursor_2, cursor_2_size);
        case 45:
            return View(cursor_45, cursor_45_size);
        case 48:
            return View(cursor_48, cursor_48_size);
        case 50:
            return View(cursor_50, cursor_50_size);
        case 52:
            return View(cursor_52, cursor_52_size);
        // An unknown id gives an empty view, not an error, so callers can test for it.
        default:
            return {};
    }
}

}  // namespace resources
