/*
 * Draws filled rectangles, lines and flood fills straight into a canvas's pixel buffer. Each
 * operation shifts its coordinates by the canvas origin, limits itself to DrawableArea and
 * resolves colours to raw values before it touches pixels. FillRect and ExtFloodFill paint
 * horizontal runs through BrushPaint, while Polyline plots a square nib at each step. Rectangles
 * are half-open: right and bottom lie outside.
 */
#include "framework/gdi/raster.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/gdi/brush.h"

namespace platform {

// Intersects the surface with the clip region, which is compared in device coordinates without
// adding the origin. With no overlap the result has left >= right or top >= bottom, and callers
// have to treat that as empty.
Rect DrawableArea(TCanvas& canvas) {
    const DeviceContext& dc = canvas.Handle();
    const PixelBuffer& s = canvas.Surface();
    Rect area{0, 0, s.Width(), s.Height()};
    if (dc.clipRegion) {
        area.left = std::max(area.left, dc.clipRegion->left);
        area.top = std::max(area.top, dc.clipRegion->top);
        area.right = std::min(area.right, dc.clipRegion->right);
        area.bottom = std::min(area.bottom, dc.clipRegion->bottom);
    }
    return area;
}

// Resolves the brush once, so the spans that follow only copy raw values. A bitmap with pixels
// takes precedence over style and colour, and its pixels are stored row by row, as Span expects.
// The surface is held for later spans, so it has to outlive this object.
BrushPaint::BrushPaint(TCanvas& canvas, const TCanvas::TBrush& brush) : surface_(canvas.Surface()) {
    if (brush.Bitmap && brush.Bitmap->Width() > 0 && brush.Bitmap->Height() > 0) {
        // The pattern's colours are matched against the palette like PALETTERGB.
        kind_ = Kind::Pattern;
        patternWidth_ = brush.Bitmap->Width();
        patternHeight_ = brush.Bitmap->Height();
        for (int y = 0; y < patternHeight_; ++y)
            for (int x = 0; x < patternWidth_; ++x)
                pattern_.push_back(canvas.Resolve(brush.Bitmap->Pixel(x, y) | 0x02000000u));
        return;
    }
    colour_ = canvas.Resolve(brush.Color);
    switch (brush.Style) {
        case bsSolid:
            kind_ = Kind::Solid;
            break;
        case bsClear:
            kind_ = Kind::None;
            break;
        default:
            kind_ = Kind::Hatch;
            hatch_ = brush.Style;
            break;
    }
}

// Only the low three bits of each coordinate count, so neighbouring fills join without a seam;
// negative coordinates wrap correctly as well.
bool BrushPaint::HatchInk(TBrushStyle style, int x, int y) {
    // GDI's 8 x 8 hatches, aligned to the device's (0, 0).
    const int px = x & 7, py = y & 7;
    switch (style) {
        case bsHorizontal:
            return py == 3;
        case bsVertical:
            return px == 4;
        case bsFDiagonal:
            return px == py;
        case bsBDiagonal:
            return px + py == 7;
        case bsCross:
            return py == 3 || px == 4;
        case bsDiagCross:
            return px == py || px + py == 7;
        default:
            return false;
    }
}

// Paints x0 up to, not including, x1. The caller has to clip first: the 8-bit solid path writes
// straight into memory with no bounds check.
void BrushPaint::Span(int x0, int x1, int y) {
    if (x0 >= x1) return;
    switch (kind_) {
        case Kind::None:
            return;
        case Kind::Solid:
            if (surface_.Format().bitCount == 8) {
                std::fill_n(surface_.Bits() + static_cast<ptrdiff_t>(y) * surface_.Pitch() + x0,
                            x1 - x0, static_cast<uint8_t>(colour_));
                return;
            }
            for (int x = x0; x < x1; ++x) surface_.SetRawPixel(x, y, colour_);
            return;
        case Kind::Hatch:
            // Pixels between the hatch lines are left as they were; no background colour is
            // painted.
            for (int x = x0; x < x1; ++x)
                if (HatchInk(hatch_, x, y)) surface_.SetRawPixel(x, y, colour_);
            return;
        case Kind::Pattern: {
            // In C++ the remainder of a negative number is negative, so the height is added and
            // the remainder taken again: for y = -1 and height 8, -1 + 8 gives row 7.
            const int py = ((y % patternHeight_) + patternHeight_) % patternHeight_;
            for (int x = x0; x < x1; ++x) {
                const int px = ((x % patternWidth_) + patternWidth_) % patternWidth_;
                surface_.SetRawPixel(x, y, pattern_[static_cast<size_t>(py * patternWidth_ + px)]);
            }
            return;
        }
    }
}

void FillRect(TCanvas& canvas, Rect r, const TCanvas::TBrush& brush) {
    const Point origin = canvas.ToDevice(0, 0);
    // Corners may come in either order; sorting them keeps a reversed rectangle from being dropped
    // as empty.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    const Rect area = DrawableArea(canvas);
    const int left = std::max(r.left + origin.x, area.left);
    const int right = std::min(r.right + origin.x, area.right);
    const int top = std::max(r.top + origin.y, area.top);
    const int bottom = std::min(r.bottom + origin.y, area.bottom);
    if (left >= right || top >= bottom) return;
    BrushPaint paint(canvas, brush);
    if (!paint.Paints()) return;
    for (int y = top; y < bottom; ++y) paint.Span(left, right, y);
}

namespace {

// Inverts the stored value within the format's own width, so 0x0F on 8 bits becomes 0xF0. On an
// indexed format this changes the index, and the colour shown depends on the palette. The 32-bit
// case is separate because shifting a 32-bit value by 32 is undefined.
uint32_t Inverted(const PixelBuffer& s, uint32_t raw) {
    const int bits = s.Format().bitCount;
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    return ~raw & mask;
}

}  // namespace

void Polyline(TCanvas& canvas, const Point* points, int count) {
    const TCanvas::TPen& pen = canvas.Pen;
    if (count < 2 || pen.Style == psClear || pen.Mode == pmNop) return;
    PixelBuffer& s = canvas.Surface();
    const Rect area = DrawableArea(canvas);
    const Point origin = canvas.ToDevice(0, 0);
    const uint32_t colour = canvas.Resolve(pen.Color);
    const uint32_t black = canvas.Resolve(RGB(0, 0, 0));
    const uint32_t white = canvas.Resolve(RGB(255, 255, 255));
    // Wider pens are drawn as a square nib around each point of the line.
    const int nib = std::max(pen.Width, 1);
    // Division rounds towards zero, so odd widths are centred and even ones reach one pixel
    // further right and down: width 3 covers -1 to 1, width 4 covers -1 to 2.
    const int nibLow = -(nib - 1) / 2, nibHigh = nib / 2;

    auto plot = [&](int x, int y) {
        for (int dy = nibLow; dy <= nibHigh; ++dy)
            for (int dx = nibLow; dx <= nibHigh; ++dx) {
                const int px = x + dx, py = y + dy;
                // Each nib pixel is clipped by itself, so a line whose points lie outside still
                // draws the part that is inside.
                if (px < area.left || px >= area.right || py < area.top || py >= area.bottom)
                    continue;
                switch (pen.Mode) {
                    case pmBlack:
                        s.SetRawPixel(px, py, black);
                        break;
                    case pmWhite:
                        s.SetRawPixel(px, py, white);
                        break;
                    case pmNot:
                        s.SetRawPixel(px, py, Inverted(s, s.RawPixel(px, py)));
                        break;
                    case pmNotCopy:
                        s.SetRawPixel(px, py, Inverted(s, colour));
                        break;
                    case pmNop:
                        break;
                    case pmCopy:
                        s.SetRawPixel(px, py, colour);
                        break;
                }
            }
    };

    for (int i = 0; i + 1 < count; ++i) {
        // Bresenham from one point up to, not including, the next.
        int x = points[i].x + origin.x, y = points[i].y + origin.y;
        const int x1 = points[i + 1].x + origin.x, y1 = points[i + 1].y + origin.y;
        const int dx = std::abs(x1 - x), dy = -std::abs(y1 - y);
        const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
        // The error term decides which axis to step, and both may step at once. From (0, 0) to (3,
        // 1) it starts at 3 - 1 = 2, and the points plotted are (0, 0), (1, 0) and (2, 1).
        int err = dx + dy;
        // The end point is left to the next segment, so the last point of the whole line is not
        // plotted and a segment of zero length draws nothing.
        while (x != x1 || y != y1) {
            plot(x, y);
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y += sy;
            }
        }
    }
}

// Fills by runs with an explicit stack instead of recursion, so a large area cannot exhaust the
// call stack. Returns false when the start lies outside the drawable area or on a pixel that may
// not be filled, and otherwise true, even if the brush paints nothing.
bool ExtFloodFill(TCanvas& canvas, int x, int y, COLORREF colour, int mode) {
    PixelBuffer& s = canvas.Surface();
    const Rect area = DrawableArea(canvas);
    const Point start = canvas.ToDevice(x, y);
    if (start.x < area.left || start.x >= area.right || start.y < area.top ||
        start.y >= area.bottom)
        return false;
    // Pixels are compared by raw value, so on a palette surface two colours that resolve to the
    // same index count as equal.
    const uint32_t target = canvas.Resolve(colour);
    const bool border = mode == FLOODFILLBORDER;
    // Both are positive, because the start point was just found inside the area.
    const int w = area.right - area.left, h = area.bottom - area.top;
    // Pixels already taken, so that painting never changes what the fill sees.
    std::vector<uint8_t> taken(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    // Takes only points inside the area, since the index into taken is not checked; the loops
    // below test the bounds first.
    auto open = [&](int px, int py) {
        if (taken[static_cast<size_t>((py - area.top) * w + (px - area.left))]) return false;
        // In border mode a pixel is open when it differs from the target, otherwise when it equals
        // it.
        return (s.RawPixel(px, py) == target) != border;
    };
    if (!open(start.x, start.y)) return false;

    BrushPaint paint(canvas, canvas.Brush);
    std::vector<Point> seeds{start};
    while (!seeds.empty()) {
        const Point seed = seeds.back();
        seeds.pop_back();
        // A run filled after this seed was pushed may already have covered it.
        if (!open(seed.x, seed.y)) continue;
        int left = seed.x, right = seed.x + 1;
        while (left > area.left && open(left - 1, seed.y)) --left;
        while (right < area.right && open(right, seed.y)) ++right;
        // Marked whatever the brush paints. Hatch gaps, or a brush in the target colour, would
        // otherwise stay open and be filled again without end.
        std::fill_n(taken.begin() + (seed.y - area.top) * w + (left - area.left), right - left, 1);
        paint.Span(left, right, seed.y);
        // One seed per run of open pixels in the rows above and below.
        for (int ny : {seed.y - 1, seed.y + 1}) {
            if (ny < area.top || ny >= area.bottom) continue;
            bool inRun = false;
            for (int px = left; px < right; ++px) {
                const bool o = open(px, ny);
                // The first pixel is enough, because the run is widened in both directions when
                // its seed is taken from the stack.
                if (o && !inRun) seeds.push_back({px, ny});
                inRun = o;
            }
        }
    }
    return true;
}

}  // namespace platform
