/*
 * Draws window frames, captions and buttons in the classic raised and sunken style. Window and
 * Button paint from the back forward, a face fill, then edges, then text, so the order of calls
 * decides what stays visible. Line and Text leave their colours set in the canvas.
 */
#include "framework/dialogs/classic_look.h"

#include "framework/gdi/raster.h"

namespace platform::classic {

void Fill(TCanvas& canvas, Rect r, COLORREF colour) {
    TCanvas::TBrush brush;
    brush.Color = colour;
    FillRect(canvas, r, brush);
}

void Line(TCanvas& canvas, Point a, Point b, COLORREF colour) {
    canvas.Pen.Color = colour;
    // A polyline stops short of its last point, as in GDI, so the end moves one pixel on to get b
    // drawn: from (2,5) to (8,5) it becomes (9,5). Diagonals step in both axes.
    const Point end{b.x + (b.x > a.x) - (b.x < a.x), b.y + (b.y > a.y) - (b.y < a.y)};
    const Point points[2] = {a, end};
    Polyline(canvas, points, 2);
}

// Right and bottom are exclusive, so a rectangle 0,0,10,10 has its edge at 0 and 9. The
// bottomRight lines come last and so take the top-right and bottom-left corners.
void Edge(TCanvas& canvas, Rect r, COLORREF topLeft, COLORREF bottomRight) {
    const Point tl{r.left, r.top}, tr{r.right - 1, r.top};
    const Point bl{r.left, r.bottom - 1}, br{r.right - 1, r.bottom - 1};
    Line(canvas, bl, tl, topLeft);
    Line(canvas, tl, tr, topLeft);
    Line(canvas, tr, br, bottomRight);
    Line(canvas, bl, br, bottomRight);
}

void Text(TCanvas& canvas, int x, int y, std::string_view text, COLORREF colour,
          std::optional<COLORREF> background) {
    canvas.Font.Color = colour;
    canvas.Brush.Style = background ? bsSolid : bsClear;
    canvas.Brush.Color = background.value_or(0);
    ExtTextOut(canvas, x, y, text);
    // Puts the solid style back, so a clear background does not carry over to later drawing.
    canvas.Brush.Style = bsSolid;
}

void Window(TCanvas& canvas, int width, int height, std::string_view caption) {
    const Rect all{0, 0, width, height};
    Fill(canvas, all, kFace);
    Edge(canvas, all, kFace, kDark);
    Edge(canvas, Shrunk(all, 1), kLight, kShadow);
    Fill(canvas, {kFrame, kFrame, width - kFrame, kFrame + kCaptionHeight}, kCaption);
    Text(canvas, kFrame + 4, kFrame + 2, caption, kLight);
}

namespace {

// Every other pixel of r's edge, as the focus is drawn.
void DottedRect(TCanvas& canvas, Rect r, COLORREF colour) {
    for (int x = r.left; x < r.right; x += 2) {
        canvas.SetPixel(x, r.top, colour);
        canvas.SetPixel(x, r.bottom - 1, colour);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        canvas.SetPixel(r.left, y, colour);
        canvas.SetPixel(r.right - 1, y, colour);
    }
}

}  // namespace

void Button(TCanvas& canvas, Rect r, std::string_view label, bool held, bool focused) {
    Fill(canvas, r, kFace);
    if (focused) {
        Edge(canvas, r, kDark, kDark);
        // The rest is drawn inside the rim. The label does not move, since left + right and top +
        // bottom keep their sums.
        r = Shrunk(r, 1);
    }
    if (held) {
        // Inside the default button's rim the pressed edge is grey.
        const COLORREF edge = focused ? kShadow : kDark;
        Edge(canvas, r, edge, edge);
    } else {
        Edge(canvas, r, kLight, kDark);
        Edge(canvas, Shrunk(r, 1), kFace, kShadow);
    }
    const Point size = TextExtent(canvas, label);
    const int shift = held ? 1 : 0;
    // Centres the label, one pixel right and down while held: from 0 to 75 with a text 25 wide, x
    // is 25, or 26 when held.
    Text(canvas, (r.left + r.right - size.x) / 2 + shift, (r.top + r.bottom - size.y) / 2 + shift,
         label, kDark);
    // Here r is already one pixel smaller, so the dots lie four pixels inside the button's outer
    // edge.
    if (focused) DottedRect(canvas, Shrunk(r, 3), kDark);
}

}  // namespace platform::classic
