// Drawing and text: draw colour, fill, boxes, frames, flood fills, fonts.
#include <algorithm>

#include "framework/gdi/font.h"
#include "framework/gdi/raster.h"
#include "graph/Graph.h"

namespace Graph {

void TPgraph::SetDrawColor(COLORREF colour) {
    Canvas->Pen.Color = colour;
    Canvas->Font.Color = colour;
}

void TPgraph::SetFill(int32_t style, COLORREF colour, int32_t mode) {
    BrushStyle = style;
    // Style 8 paints with the pattern bitmap and ignores colour, leaving BrushColor as it was.
    if (style == 8) {
        Canvas->Brush.Bitmap = PatternBitmap.get();
    } else {
        // Another style ends the pattern: the brush paints what was asked for.
        Canvas->Brush.Bitmap = nullptr;
        Canvas->Brush.Color = colour;
        Canvas->Brush.Style = static_cast<platform::TBrushStyle>(std::clamp(style, 0, 7));
        BrushColor = colour;
    }
    Canvas->Handle().polyFillMode = mode;
}

void TPgraph::FillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // FillRect leaves out the right and bottom edges; adding 1 takes in both corners, so 0 to 9
    // fills ten pixels.
    platform::FillRect(*Canvas, {x1, y1, x2 + 1, y2 + 1}, Canvas->Brush);
}

void TPgraph::DrawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Polyline does not close a shape, so the first corner is repeated at the end.
    const platform::Point points[5] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    platform::Polyline(*Canvas, points, 5);
}

void TPgraph::FloodFillAt(int32_t x, int32_t y, COLORREF border) {
    platform::ExtFloodFill(*Canvas, x, y, border, FloodFillType);
}

// The code packs four fields of 4 bits: font slot, weight, underline and italic, from the lowest
// up. Code 16 means slot 0 and weight 1 * 300 + 400 = 700. A size up to 5 is multiplied by 8, so 5
// gives 40 while 6 stays 6; direction is in degrees, which GDI wants in tenths.
platform::LOGFONTA TPgraph::FontDescription(int32_t code, int32_t direction, int32_t size) const {
    platform::LOGFONTA lf;
    lf.lfHeight = size > 5 ? size : size * 8;
    lf.lfWidth = 0;
    lf.lfEscapement = direction * 10;
    lf.lfOrientation = direction * 10;
    lf.lfWeight = ((code >> 4) & 15) * 300 + 400;
    lf.lfItalic = static_cast<uint8_t>((code >> 12) & 15);
    lf.lfUnderline = static_cast<uint8_t>((code >> 8) & 15);
    lf.lfStrikeOut = 0;
    lf.lfCharSet = platform::DEFAULT_CHARSET;
    const FontSlot& slot = FontSlots[static_cast<size_t>(code & 15)];
    std::copy_n(slot.begin() + 1, std::min<size_t>(slot[0], lf.lfFaceName.size()),
                lf.lfFaceName.begin());
    return lf;
}

void TPgraph::SelectFont(int32_t code, int32_t direction, int32_t size) {
    // An empty slot changes nothing: the font selected before stays in use.
    if (FontSlots[static_cast<size_t>(code & 15)][0] == 0) return;
    FontCode = code;
    TextDirection = direction;
    TextSize = size;
    Canvas->Handle();
    Canvas->Font.Handle = platform::CreateFontIndirectA(FontDescription(code, direction, size));
}

void TPgraph::WriteText(int32_t x, int32_t y, const ShortString& text) {
    platform::ExtTextOut(*Canvas, x, y, std::string_view(text).substr(0, 255));
}

}  // namespace Graph
