// A canvas brush made ready to paint runs of surface pixels: its colour
// resolved once, its hatch or pattern aligned to the surface's (0, 0).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/gdi/canvas.h"

namespace platform {

class BrushPaint {
public:
    BrushPaint(TCanvas& canvas, const TCanvas::TBrush& brush);
    bool Paints() const { return kind_ != Kind::None; }
    // Paints surface pixels x0 to x1 - 1 of row y; the caller has clipped them.
    void Span(int x0, int x1, int y);
    // Whether pixel (x, y) of a hatch carries the brush colour.
    static bool HatchInk(TBrushStyle style, int x, int y);

private:
    enum class Kind { None, Solid, Hatch, Pattern };
    PixelBuffer& surface_;
    Kind kind_ = Kind::None;
    uint32_t colour_ = 0;
    TBrushStyle hatch_ = bsSolid;
    int patternWidth_ = 0, patternHeight_ = 0;
    std::vector<uint32_t> pattern_;
};

}  // namespace platform
