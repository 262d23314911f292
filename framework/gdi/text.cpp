// Text output: monochrome glyphs from the canvas font, placed on integer
// pixels as GDI places them, rotated with the font's escapement.
#include <cmath>
#include <memory>

#include "framework/gdi/font.h"
#include "framework/gdi/raster.h"

namespace platform {

namespace {

// The shared pointer keeps the font alive for the whole call.
std::shared_ptr<const GdiFont> FontOf(const TCanvas& canvas) {
    return canvas.Font.Handle ? canvas.Font.Handle : DefaultCanvasFont();
}

// Paints the pixels whose centres fall in the text-space box u in [u0, u1),
// v in [v0, v1) (u along the baseline, v down the cell) from origin o.
void FillTextBox(PixelBuffer& s, const Rect& area, Point o, double angle, bool upright, int u0,
                 int u1, int v0, int v1, uint32_t raw) {
    if (u0 >= u1 || v0 >= v1) return;
    if (upright) {
        for (int y = std::max(o.y + v0, area.top); y < std::min(o.y + v1, area.bottom); ++y)
            for (int x = std::max(o.x + u0, area.left); x < std::min(o.x + u1, area.right); ++x)
                s.SetRawPixel(x, y, raw);
        return;
    }
    // A point (u, v) lands at (u*c + v*sn, -u*sn + v*c) from o. At 90 degrees a box of u 0..10, v
    // 0..4 covers x 0..4 and y -10..0, so the text climbs.
    const double c = std::cos(angle), sn = std::sin(angle);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int u : {u0, u1})
        for (int v : {v0, v1}) {
            const double dx = u * c + v * sn, dy = -u * sn + v * c;
            minX = std::min(minX, dx);
            maxX = std::max(maxX, dx);
            minY = std::min(minY, dy);
            maxY = std::max(maxY, dy);
        }
    // The corners' bounds, rounded outward, only limit the scan; the test on each pixel decides.
    const int top = std::max(o.y + static_cast<int>(std::floor(minY)), area.top);
    const int bottom = std::min(o.y + static_cast<int>(std::ceil(maxY)) + 1, area.bottom);
    const int left = std::max(o.x + static_cast<int>(std::floor(minX)), area.left);
    const int right = std::min(o.x + static_cast<int>(std::ceil(maxX)) + 1, area.right);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            // The pixel's centre is turned back into text space, the inverse of the rotation
            // above. Going from pixel to box leaves no holes in a slanted fill.
            const double dx = x + 0.5 - o.x, dy = y + 0.5 - o.y;
            const double u = dx * c - dy * sn, v = dx * sn + dy * c;
            if (u >= u0 && u < u1 && v >= v0 && v < v1) s.SetRawPixel(x, y, raw);
        }
}

}  // namespace

Point TextExtent(TCanvas& canvas, std::string_view text) {
    const std::shared_ptr<const GdiFont> font = FontOf(canvas);
    if (!font) return {0, 0};
    return {font->TextWidth(text), font->CellHeight()};
}

void ExtTextOut(TCanvas& canvas, int x, int y, std::string_view text) {
    const std::shared_ptr<const GdiFont> font = FontOf(canvas);
    const Rect area = DrawableArea(canvas);
    if (!font || text.empty()) return;
    PixelBuffer& s = canvas.Surface();
    const Point o = canvas.ToDevice(x, y);
    const double angle = font->Angle();
    // Escapement counts tenths of a degree, so whole turns of 3600 are upright too.
    const bool upright = font->Description().lfEscapement % 3600 == 0;
    const int width = font->TextWidth(text);
    const int ascent = font->Ascent();

    // The background goes down first, or it would cover the glyphs.
    if (canvas.Brush.Style == bsSolid)
        FillTextBox(s, area, o, angle, upright, 0, width, 0, font->CellHeight(),
                    canvas.Resolve(canvas.Brush.Color));

    const uint32_t ink = canvas.Resolve(canvas.Font.Color);
    // The pen runs along the baseline in 1/64 pixel.
    int64_t penX = static_cast<int64_t>(o.x) * 64, penY = static_cast<int64_t>(o.y) * 64;
    if (upright) {
        penY += static_cast<int64_t>(ascent) * 64;
    } else {
        // The baseline starts at u = 0, v = ascent, turned as FillTextBox turns its corners.
        penX += std::llround(ascent * std::sin(angle) * 64);
        penY += std::llround(ascent * std::cos(angle) * 64);
    }
    for (char ch : text) {
        // A signed char would make bytes above 127 negative.
        const GlyphImage& g = font->Glyph(static_cast<uint8_t>(ch));
        // Adding 32 before the shift rounds to the nearest pixel: a pen at 100 gives 132 >> 6 = 2.
        // The pen itself keeps its fraction, so rounding errors do not add up along the text.
        const int gx = static_cast<int>((penX + 32) >> 6) + g.left;
        const int gy = static_cast<int>((penY + 32) >> 6) - g.top;
        const int y0 = std::max(gy, area.top), y1 = std::min(gy + g.height, area.bottom);
        const int x0 = std::max(gx, area.left), x1 = std::min(gx + g.width, area.right);
        for (int py = y0; py < y1; ++py) {
            // One byte per pixel, rows g.width apart. Offsets count from the unclipped gx and gy,
            // so a glyph cut at the left or top keeps its remaining part in place.
            const uint8_t* row = g.ink.data() + static_cast<ptrdiff_t>(py - gy) * g.width;
            for (int px = x0; px < x1; ++px)
                if (row[px - gx]) s.SetRawPixel(px, py, ink);
        }
        penX += g.advanceX;
        penY += g.advanceY;
    }

    const LOGFONTA& lf = font->Description();
    const int thick = font->LineThickness();
    if (lf.lfUnderline) {
        // Measured from the cell's top. One box spans the whole text, so the line has no gaps
        // between glyphs and turns with them.
        const int v = ascent + font->UnderlineOffset();
        FillTextBox(s, area, o, angle, upright, 0, width, v, v + thick, ink);
    }
    if (lf.lfStrikeOut) {
        const int v = ascent + font->StrikeOutOffset();
        FillTextBox(s, area, o, angle, upright, 0, width, v, v + thick, ink);
    }
}

}  // namespace platform
