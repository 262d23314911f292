// GDI's raster operations on a canvas's surface, in logical positions: the
// device context's viewport origin moves them, its clip region and the
// surface's edges cut them. Colour references resolve with ResolveColor.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/gdi/canvas.h"

namespace platform {

enum FloodFillMode { FLOODFILLBORDER = 0, FLOODFILLSURFACE = 1 };

// The surface pixels the canvas's device context may change.
Rect DrawableArea(TCanvas& canvas);

// Left and top inclusive, right and bottom exclusive (as PatBlt, a reversed
// rectangle is taken the other way round). A clear brush paints nothing.
void FillRect(TCanvas& canvas, Rect r, const TCanvas::TBrush& brush);

// One-pixel lines with the canvas pen from each point to the next; the last
// point itself is left out, as GDI does.
void Polyline(TCanvas& canvas, const Point* points, int count);

// Paints with the canvas brush the 4-connected area around (x, y): in border
// mode the pixels that are not of colour, in surface mode those that are.
// False when (x, y) cannot be drawn on or does not start an area.
bool ExtFloodFill(TCanvas& canvas, int x, int y, COLORREF colour, int mode);

// Text in the canvas font and font colour with the top-left of its cell at
// (x, y); the cells' background is painted in the brush colour only when the
// brush is solid (the canvas's background rule). Bytes are Windows-1252.
void ExtTextOut(TCanvas& canvas, int x, int y, std::string_view text);
// The cell the text would fill: advance along the baseline and cell height.
Point TextExtent(TCanvas& canvas, std::string_view text);

}  // namespace platform
