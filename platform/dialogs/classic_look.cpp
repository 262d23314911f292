/*
 * Draws the raised and pressed look of classic dialogs on a canvas, with Button built from the
 * fill, edge and text helpers. Line and Text leave their pen and font colours behind on the
 * canvas.
 */
#include "platform/dialogs/classic_look.h"

#include "platform/gdi/raster.h"

namespace platform::classic {

void Fill(TCanvas& canvas, Rect r, COLORREF colour) {
    TCanvas::TBrush brush;
    brush.Color = colour;
    FillRect(canvas, r, brush);
}

void Line(TCanvas& canvas, Point a, Point b, COLORREF colour) {
    canvas.Pen.Color = colour;
    // Polyline leaves out its last point, so the end moves one step past b: a line from (2,5) to
    // (8,5) is given the end (9,5) and still paints pixel 8.
    const Point end{b.x + (b.x > a.x) - (b.x < a.x), b.y + (b.y > a.y) - (b.y < a.y)};
    const Point points[2] = {a, end};
    Polyline(canvas, points, 2);
}

void Edge(TCanvas& canvas, Rect r, COLORREF topLeft, COLORREF bottomRight) {
    const Point tl{r.left, r.top}, tr{r.right - 1, r.top};
    const Point bl{r.left, r.bottom - 1}, br{r.right - 1, r.bottom - 1};
    Line(canvas, bl, tl, topLeft);
    Line(canvas, tl, tr, topLeft);
    // Drawn after the top and left sides, so the two shared corners take the bottomRight colour.
    Line(canvas, tr, br, bottomRight);
    Line(canvas, bl, br, bottomRight);
}

void Text(TCanvas& canvas, int x, int y, std::string_view text, COLORREF colour,
          std::optional<COLORREF> background) {
    canvas.Font.Color = colour;
    canvas.Brush.Style = background ? bsSolid : bsClear;
    canvas.Brush.Color = background.value_or(0);
    ExtTextOut(canvas, x, y, text);
    canvas.Brush.Style = bsSolid;
}

void Button(TCanvas& canvas, Rect r, std::string_view label, bool held) {
    Fill(canvas, r, kFace);
    Edge(canvas, r, held ? kDark : kLight, kDark);
    if (!held) Edge(canvas, Shrunk(r, 1), kFace, kShadow);
    const Point size = TextExtent(canvas, label);
    const int shift = held ? 1 : 0;
    Text(canvas, (r.left + r.right - size.x) / 2 + shift, (r.top + r.bottom - size.y) / 2 + shift,
         label, kDark);
}

}  // namespace platform::classic
