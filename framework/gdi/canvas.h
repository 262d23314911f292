// The GDI canvas over a surface's pixels: pen, brush and font that outlive the device
// context, and the device context itself with its viewport origin, clip
// region and polygon fill mode, which do not.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "framework/gdi/color.h"
#include "framework/gdi/pixels.h"
#include "machine_interface/system/system.h"

namespace platform {

class GdiFont;

enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy };
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum PolyFillMode { ALTERNATE = 1, WINDING = 2 };

// A small 24-bit picture in memory (the pattern brush).
class TBitmap {
public:
    TBitmap(int width, int height)
        : width_(width),
          height_(height),
          pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    int PixelBits() const { return 24; }
    COLORREF Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y * width_ + x)]; }
    void SetPixel(int x, int y, COLORREF c) {
        pixels_[static_cast<size_t>(y * width_ + x)] = c & 0xFFFFFF;
    }

private:
    int width_, height_;
    std::vector<COLORREF> pixels_;
};

struct DeviceContext {
    Point viewportOrg;               // logical (0, 0) lands on this surface pixel
    std::optional<Rect> clipRegion;  // surface pixels, right and bottom exclusive
    int polyFillMode = ALTERNATE;
};

class TCanvas {
public:
    // Colours are matched against palette, as the display last loaded it; with
    // none, against the static colours.
    TCanvas(PixelBuffer& surface, const Palette* palette) : surface_(surface), palette_(palette) {}
    void SetPalette(const Palette* palette) { palette_ = palette; }

    struct TPen {
        COLORREF Color = 0;
        TPenStyle Style = psSolid;
        int Width = 1;
        TPenMode Mode = pmCopy;
    } Pen;
    struct TBrush {
        COLORREF Color = 0xFFFFFF;
        TBrushStyle Style = bsSolid;
        const TBitmap* Bitmap = nullptr;  // paints instead of Style while set
    } Brush;
    struct TFont {
        COLORREF Color = 0;
        std::shared_ptr<const GdiFont> Handle;  // none: the canvas's default font
    } Font;

    // The device context, obtained when the canvas has none; throws
    // EInvalidOperation when the surface has no pixels to draw on.
    DeviceContext& Handle();
    bool HandleAllocated() const { return dc_.has_value(); }
    // Gives the device context back; the next drawing obtains a new one.
    void Release() { dc_.reset(); }

    PixelBuffer& Surface() const { return surface_; }
    // The raw value a colour reference writes into the surface.
    uint32_t Resolve(COLORREF colour) const {
        return ResolveColor(surface_.Format(), palette_, colour);
    }

    // Logical to surface pixels, and whether a surface pixel may be written.
    Point ToDevice(int x, int y);
    bool Writable(int sx, int sy);

    // GDI's single-pixel read and write at logical positions. Writing back the
    // colour just read from a pixel restores its raw value exactly.
    COLORREF GetPixel(int x, int y);
    void SetPixel(int x, int y, COLORREF colour);
    // The same at a surface pixel, whatever the origin and clip region.
    COLORREF GetSurfacePixel(Point device);
    void SetSurfacePixel(Point device, COLORREF colour);

private:
    struct ReadBack {
        Point device;
        uint32_t raw;
        COLORREF colour;
    };
    PixelBuffer& surface_;
    const Palette* palette_;
    std::optional<DeviceContext> dc_;
    std::optional<ReadBack> lastRead_;
};

}  // namespace platform
