/*
 * Reads a text picture in two steps: the lines are sorted into a colour table and a list of rows,
 * then each row's characters are looked up as pixels. The rows are views into the caller's text,
 * so it must stay alive during the parse; the result owns its pixels. MainIcon parses the embedded
 * bytes on its first call and hands out that same image afterwards.
 */
#include "resources/icon/icon.h"

#include <charconv>
#include <cstddef>
#include <map>

#include "resources/text_lines.h"

namespace resources {

extern const unsigned char mainicon_32[];
extern const std::size_t mainicon_32_size;

namespace {

constexpr size_t kMaxColours = 16;

std::optional<uint32_t> ParseRgb(std::string_view hex) {
    uint32_t rgb = 0;
    const char* end = hex.data() + hex.size();
    const auto [at, error] = std::from_chars(hex.data(), end, rgb, 16);
    // from_chars stops at the first character that is no hex digit, as after 12 in "12G456", so
    // the end is checked besides the length.
    if (hex.size() != 6 || error != std::errc{} || at != end) return std::nullopt;
    return 0xFF000000u | rgb;
}

}  // namespace

std::optional<IconImage> ParseIcon(std::string_view text) {
    std::map<char, uint32_t> colours;
    std::vector<std::string_view> rows;
    while (!text.empty()) {
        const std::string_view line = resources::TakeLine(text);
        if (line.empty() || line.front() == ';') continue;
        if (line.starts_with("colour ")) {
            // 15 is "colour " (7), the character, a space and six digits.
            if (!rows.empty() || line.size() != 15 || line[8] != ' ') return std::nullopt;
            const std::optional<uint32_t> rgb = ParseRgb(line.substr(9));
            if (!rgb || !colours.emplace(line[7], *rgb).second) return std::nullopt;
            if (colours.size() > kMaxColours) return std::nullopt;
            continue;
        }
        rows.push_back(line);
    }
    IconImage image;
    image.size = int(rows.size());
    if (image.size == 0) return std::nullopt;
    for (std::string_view row : rows) {
        if (row.size() != rows.size()) return std::nullopt;
        for (char c : row) {
            const auto it = colours.find(c);
            if (it == colours.end()) return std::nullopt;
            image.argb.push_back(it->second);
        }
    }
    return image;
}

const IconImage& MainIcon() {
    static const IconImage icon =
        ParseIcon({reinterpret_cast<const char*>(mainicon_32), mainicon_32_size})
            .value_or(IconImage{});
    return icon;
}

}  // namespace resources
