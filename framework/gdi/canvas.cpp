/*
 * Gives GDI-style pixel access to a surface: logical positions are shifted by the viewport origin,
 * checked against surface and clip region, then read or written as raw values. The device context
 * is made on first use.
 */
#include "framework/gdi/canvas.h"

#include "framework/rtl/exceptions.h"

namespace platform {

DeviceContext& TCanvas::Handle() {
    if (!dc_) {
        // Checked only when a context is obtained, so whoever replaces the pixels must call
        // Release() first.
        if (!surface_.HasPixels()) throw EInvalidOperation("Canvas does not allow drawing");
        dc_.emplace();
    }
    return *dc_;
}

Point TCanvas::ToDevice(int x, int y) {
    const DeviceContext& dc = Handle();
    return {x + dc.viewportOrg.x, y + dc.viewportOrg.y};
}

bool TCanvas::Writable(int sx, int sy) {
    const DeviceContext& dc = Handle();
    if (sx < 0 || sy < 0 || sx >= surface_.Width() || sy >= surface_.Height()) return false;
    if (!dc.clipRegion) return true;
    const Rect& r = *dc.clipRegion;
    return sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom;
}

COLORREF TCanvas::GetPixel(int x, int y) {
    const Point d = ToDevice(x, y);
    if (!Writable(d.x, d.y)) return 0xFFFFFFFF;  // CLR_INVALID
    return GetSurfacePixel(d);
}

void TCanvas::SetPixel(int x, int y, COLORREF colour) {
    const Point d = ToDevice(x, y);
    if (Writable(d.x, d.y)) SetSurfacePixel(d, colour);
}

COLORREF TCanvas::GetSurfacePixel(Point d) {
    Handle();
    const uint32_t raw = surface_.RawPixel(d.x, d.y);
    const COLORREF colour = RawToColor(surface_.Format(), palette_, raw);
    lastRead_ = ReadBack{d, raw, colour};
    return colour;
}

void TCanvas::SetSurfacePixel(Point d, COLORREF colour) {
    Handle();
    // Two palette entries can share a colour, and Resolve() might pick the other one; reusing the
    // remembered raw value avoids that. Only the latest read is remembered.
    const bool restoring = lastRead_ && lastRead_->device == d && lastRead_->colour == colour;
    surface_.SetRawPixel(d.x, d.y, restoring ? lastRead_->raw : Resolve(colour));
}

}  // namespace platform
