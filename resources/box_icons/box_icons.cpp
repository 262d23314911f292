/*
 * Picks the embedded text of a message box icon and returns it as a view of the linked-in bytes,
 * without copying.
 */
#include "resources/box_icons/box_icons.h"

#include <cstddef>

namespace resources {

// The arrays have no bound here, so each length has to come from its size symbol.
extern const unsigned char box_icon_error[], box_icon_exclamation[], box_icon_information[];
extern const std::size_t box_icon_error_size, box_icon_exclamation_size, box_icon_information_size;

std::string_view BoxIconSource(BoxIcon icon) {
    const auto view = [](const unsigned char* data, std::size_t size) {
        return std::string_view(reinterpret_cast<const char*>(data), size);
    };
    switch (icon) {
        case BoxIcon::Error:
            return view(box_icon_error, box_icon_error_size);
        case BoxIcon::Exclamation:
            return view(box_icon_exclamation, box_icon_exclamation_size);
        case BoxIcon::Information:
            return view(box_icon_information, box_icon_information_size);
    }
    // Reached only by a value outside the enumerators.
    return {};
}

}  // namespace resources
