/*
 * Turns cursor text into images and keeps the number of the cursor now shown. LoadCursor parses a
 * resource at its first use and hands out the stored image from then on; the caller enters that
 * handle in TScreen's table, where SetCursor looks it up by number.
 */
#include "framework/app/screen.h"

#include <cstdio>
#include <memory>
#include <string>

#include "resources/cursors/cursors.h"
#include "resources/text_lines.h"

namespace platform {

namespace {

const Module ownModule;

TScreen theScreen;

// Resource cursors, parsed once; handles stay valid for the run.
std::map<uint32_t, std::unique_ptr<const CursorImage>>& Loaded() {
    // Each image has its own allocation, so its address stays the same while the map grows.
    static std::map<uint32_t, std::unique_ptr<const CursorImage>> loaded;
    return loaded;
}

}  // namespace

const HINSTANCE HInstance = &ownModule;
TScreen* Screen = &theScreen;

std::optional<CursorImage> ParseCursor(std::string_view text) {
    CursorImage image;
    bool haveHotspot = false;
    int row = 0;
    while (!text.empty()) {
        const std::string_view line = resources::TakeLine(text);
        // Blank lines and ';' lines are skipped anywhere, between pixel rows too.
        if (line.empty() || line.front() == ';') continue;
        if (!haveHotspot) {
            int x = -1, y = -1;
            char tail = 0;
            const std::string s(line);
            // The last %c catches anything but blanks after the two numbers: "hotspot 3 4 x"
            // converts three items and is refused, while trailing spaces still give two.
            if (std::sscanf(s.c_str(), "hotspot %d %d %c", &x, &y, &tail) != 2) return std::nullopt;
            if (x < 0 || y < 0 || x >= CursorImage::kSize || y >= CursorImage::kSize)
                return std::nullopt;
            image.hotX = x;
            image.hotY = y;
            haveHotspot = true;
            continue;
        }
        // The row count is tested before any pixel is stored, so a surplus row cannot write past
        // the image.
        if (row == CursorImage::kSize || line.size() != CursorImage::kSize) return std::nullopt;
        for (int x = 0; x < CursorImage::kSize; ++x) {
            uint8_t pixel = 0;
            switch (line[static_cast<size_t>(x)]) {
                case '.':
                    pixel = 0;
                    break;
                case '#':
                    pixel = 1;
                    break;
                case 'o':
                    pixel = 2;
                    break;
                default:
                    return std::nullopt;
            }
            image.pixels[static_cast<size_t>(row * CursorImage::kSize + x)] = pixel;
        }
        ++row;
    }
    // Refuses a text that ends early, including one with no hotspot line, where row is still 0.
    if (row != CursorImage::kSize) return std::nullopt;
    return image;
}

HCURSOR LoadCursor(HINSTANCE module, uint32_t id) {
    if (module != HInstance) return nullptr;
    auto& loaded = Loaded();
    if (auto it = loaded.find(id); it != loaded.end()) return it->second.get();
    const std::optional<CursorImage> image = ParseCursor(resources::CursorSource(id));
    // A failure is not remembered, so the next call for this id parses again.
    if (!image) return nullptr;
    return loaded.emplace(id, std::make_unique<const CursorImage>(*image)).first->second.get();
}

void TScreen::SetCursor(int32_t n) {
    if (n == cursor_) return;
    const auto it = Cursors.find(n);
    // Number 0 and unknown numbers show the system's arrow.
    Machine().SetCursor(n != crDefault && it != Cursors.end() ? it->second : nullptr);
    // The number is kept even when the table lacks it. A handle entered under it later is not
    // shown until another number has been set in between.
    cursor_ = n;
}

// Loaded images are kept, so handles given out earlier stay valid; the machine's pointer is not
// changed here.
void TScreen::Reset() {
    Cursors.clear();
    cursor_ = crDefault;
}

}  // namespace platform
