// The classic grey look the dialogs of our own share: window colours, 3-D
// edges, text and push buttons, drawn with the canvas.
#pragma once

#include <optional>
#include <string_view>

#include "framework/gdi/canvas.h"

namespace platform::classic {

inline constexpr COLORREF kFace = RGB(192, 192, 192);
inline constexpr COLORREF kLight = RGB(255, 255, 255);
inline constexpr COLORREF kShadow = RGB(128, 128, 128);
inline constexpr COLORREF kDark = RGB(0, 0, 0);
inline constexpr COLORREF kCaption = RGB(0, 0, 128);
inline constexpr COLORREF kHighlight = RGB(0, 0, 128);
inline constexpr COLORREF kWindow = RGB(255, 255, 255);

// The raised frame's width and the caption bar's height inside it.
inline constexpr int kFrame = 3, kCaptionHeight = 18;
inline constexpr int kButtonWidth = 75, kButtonHeight = 25;

inline bool Inside(const Rect& r, Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline Rect Offset(Rect r, Point by) {
    return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}
inline Rect Shrunk(Rect r, int by) {
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

void Fill(TCanvas& canvas, Rect r, COLORREF colour);
// A one-pixel line from a to b, both ends included.
void Line(TCanvas& canvas, Point a, Point b, COLORREF colour);
// A 3-D edge just inside r: raised (light at the top left) or sunken.
void Edge(TCanvas& canvas, Rect r, COLORREF topLeft, COLORREF bottomRight);
// Windows-1252 text with the top left of its cell at (x, y), on a background
// colour or on what is already there.
void Text(TCanvas& canvas, int x, int y, std::string_view text, COLORREF colour,
          std::optional<COLORREF> background = std::nullopt);
// A dialog window of width x height at the canvas's origin: face, raised
// frame and the caption bar with its caption.
void Window(TCanvas& canvas, int width, int height, std::string_view caption);
// A push button, pressed in while held; the focused one has the black rim of
// the default button and a dotted rectangle round its label.
void Button(TCanvas& canvas, Rect r, std::string_view label, bool held, bool focused = false);

}  // namespace platform::classic
