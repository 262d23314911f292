// Reading the resources' text pictures line by line.
#pragma once

#include <string_view>

namespace resources {

// Takes the next line off text and returns it without its line end ("\n" or
// "\r\n").
inline std::string_view TakeLine(std::string_view& text) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace resources
