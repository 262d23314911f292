/*
 * Keeps surfaces and clippers tied to the device that owns them, and does the clipped filling and
 * copying of raw pixels. Objects register on construction and unregister on destruction, so they
 * may be deleted early or left for the device to free. Fill() and Draw() both send their area
 * through ForEachClip() and touch only the rectangles it hands back.
 */
#include "framework/display/surface.h"

#include <algorithm>

#include "framework/gdi/canvas.h"

namespace platform {

TDirectDraw::TDirectDraw() = default;

TDirectDraw::~TDirectDraw() {
    // Each object is taken off the list and detached before it is deleted; its destructor then
    // finds no device and does not call Unregister() on the list being emptied.
    while (!surfaces_.empty()) {
        TDirectDrawSurface* s = surfaces_.back();
        surfaces_.pop_back();
        s->Detach();
        delete s;
    }
    while (!clippers_.empty()) {
        TDirectDrawClipper* c = clippers_.back();
        clippers_.pop_back();
        c->Detach();
        delete c;
    }
}

void TDirectDraw::Unregister(TDirectDrawSurface* s) {
    surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), s), surfaces_.end());
}

void TDirectDraw::Unregister(TDirectDrawClipper* c) {
    clippers_.erase(std::remove(clippers_.begin(), clippers_.end(), c), clippers_.end());
}

TDirectDrawClipper::TDirectDrawClipper(TDirectDraw* dd) : dd_(dd) {
    if (dd_) dd_->Register(this);
}

TDirectDrawClipper::~TDirectDrawClipper() {
    if (dd_) dd_->Unregister(this);
}

TDirectDrawSurface::TDirectDrawSurface(TDirectDraw* dd) : dd_(dd) {
    if (dd_) dd_->Register(this);
}

TDirectDrawSurface::~TDirectDrawSurface() {
    if (dd_) dd_->Unregister(this);
}

void TDirectDrawSurface::Create(int width, int height, PixelFormat format) {
    // The device context goes with the old pixels, so its origin and clip region do not carry
    // over; the canvas with its pen, brush and font stays.
    if (canvas_) canvas_->Release();
    colorKey_ = 0;
    Allocate(width, height, format);
}

void TDirectDrawSurface::Free() {
    if (canvas_) canvas_->Release();
    Deallocate();
}

void TDirectDrawSurface::Detach() {
    dd_ = nullptr;
    // The canvas points at the palette inside the device, which is about to disappear; without one
    // it matches against the static colours.
    if (canvas_) canvas_->SetPalette(nullptr);
}

const Palette* TDirectDrawSurface::LoadedPalette() const {
    return dd_ ? &dd_->LoadedPalette : nullptr;
}

// Cuts each rectangle to the area and the surface and skips empty results. An area from x = -10 to
// 40 on a 640-wide surface becomes 0 to 40. An attached clipper with no rectangles lets nothing
// through, unlike having no clipper.
template <class F>
void TDirectDrawSurface::ForEachClip(Rect area, F f) const {
    auto cut = [&](Rect r) {
        r.left = std::max({r.left, area.left, 0});
        r.top = std::max({r.top, area.top, 0});
        r.right = std::min({r.right, area.right, width_});
        r.bottom = std::min({r.bottom, area.bottom, height_});
        if (r.left < r.right && r.top < r.bottom) f(r);
    };
    if (!clipper_) {
        cut(area);
        return;
    }
    for (const Rect& r : clipper_->ClipRects()) cut(r);
}

void TDirectDrawSurface::Fill(uint32_t raw) {
    if (!HasPixels()) return;
    ForEachClip({0, 0, width_, height_}, [&](Rect r) {
        if (format_.bitCount == 8) {
            for (int y = r.top; y < r.bottom; ++y)
                std::fill_n(bits_.begin() + static_cast<ptrdiff_t>(y) * pitch_ + r.left,
                            r.right - r.left, static_cast<uint8_t>(raw));
            return;
        }
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) SetRawPixel(x, y, raw);
    });
}

void TDirectDrawSurface::Draw(int x, int y, const TDirectDrawSurface& src, bool transparent) {
    if (!HasPixels() || !src.HasPixels()) return;
    const uint32_t key = src.colorKey_;
    const bool bytes = format_.bitCount == 8 && src.format_.bitCount == 8;
    ForEachClip({x, y, x + src.width_, y + src.height_}, [&](Rect r) {
        for (int dy = r.top; dy < r.bottom; ++dy) {
            // Plain 8-bit copies go a row at a time; other cases go pixel by pixel. Raw values are
            // copied unconverted, so palette indexes keep their numbers.
            if (bytes && !transparent) {
                std::copy_n(
                    src.bits_.begin() + static_cast<ptrdiff_t>(dy - y) * src.pitch_ + (r.left - x),
                    r.right - r.left, bits_.begin() + static_cast<ptrdiff_t>(dy) * pitch_ + r.left);
                continue;
            }
            for (int dx = r.left; dx < r.right; ++dx) {
                // Subtracting (x, y) gives the source position: drawn at x = -10, surface column 0
                // reads source column 10.
                const uint32_t v = src.RawPixel(dx - x, dy - y);
                if (!transparent || v != key) SetRawPixel(dx, dy, v);
            }
        }
    });
}

void TDirectDrawSurface::LoadFromGraphic(const TGraphic& graphic, PixelFormat format) {
    Create(graphic.Width(), graphic.Height(), format);
    // An empty graphic leaves no pixels, so there is nothing to draw into.
    if (HasPixels()) graphic.DrawInto(*this);
}

TCanvas& TDirectDrawSurface::Canvas() {
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this, LoadedPalette());
    return *canvas_;
}

}  // namespace platform
