/*
 * Keeps surfaces as packed rows of pixels of 1 to 32 bits, with clipped fills and copies between
 * them. A TDirectDraw owns the surfaces and clippers registered with it; one deleted earlier takes
 * itself off the list. Pixel values are copied raw, with no colour conversion between formats.
 * Fill and Draw go through ForEachClip, whose rectangles lie within the surface, so their 8-bit
 * shortcuts can write straight into bits_; the other paths use the bounds-checked pixel accessors.
 */
#include "platform/display/surface.h"

#include <algorithm>

#include "platform/gdi/canvas.h"

namespace platform {

TDirectDraw::TDirectDraw() = default;

TDirectDraw::~TDirectDraw() {
    // Surfaces go before the clippers they can refer to, and each object leaves its list before it
    // is deleted.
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

// With a null dd the surface belongs to whoever created it, as in the input dialog.
TDirectDrawSurface::TDirectDrawSurface(TDirectDraw* dd) : dd_(dd) {
    if (dd_) dd_->Register(this);
}

TDirectDrawSurface::~TDirectDrawSurface() {
    if (dd_) dd_->Unregister(this);
}

void TDirectDrawSurface::Create(int width, int height, PixelFormat format) {
    // The canvas lets go before the pixels under it are replaced.
    if (canvas_) canvas_->Release();
    format_ = format;
    colorKey_ = 0;
    if (width <= 0 || height <= 0) {
        Free();
        return;
    }
    width_ = width;
    height_ = height;
    // Rows are rounded up to whole 32-bit words: five pixels at 24 bits need 15 bytes and get 16.
    pitch_ = ((width * format.bitCount + 31) / 32) * 4;
    bits_.assign(static_cast<size_t>(pitch_) * static_cast<size_t>(height), 0);
}

void TDirectDrawSurface::Free() {
    if (canvas_) canvas_->Release();
    width_ = height_ = pitch_ = 0;
    bits_.clear();
    // clear alone would keep the memory allocated.
    bits_.shrink_to_fit();
}

uint32_t TDirectDrawSurface::RawPixel(int x, int y) const {
    // Outside the surface the answer is 0, which a caller cannot tell from a pixel of value 0.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* row = bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_);
    const auto ux = static_cast<size_t>(x);
    switch (format_.bitCount) {
        // The leftmost pixel is in the highest bits: x = 10 is read from byte 1, shifted right by
        // 5.
        case 1: return (row[ux / 8] >> (7 - ux % 8)) & 1u;
        case 4: return (row[ux / 2] >> (ux % 2 ? 0 : 4)) & 0xFu;
        case 8: return row[ux];
        case 16: return static_cast<uint32_t>(row[ux * 2] | row[ux * 2 + 1] << 8);
        case 24: return static_cast<uint32_t>(row[ux * 3] | row[ux * 3 + 1] << 8 | row[ux * 3 + 2] << 16);
        case 32:
            // Each byte is widened to unsigned first, because a top byte of 0x80 or more would
            // shift into the sign bit of an int.
            return static_cast<uint32_t>(row[ux * 4]) | static_cast<uint32_t>(row[ux * 4 + 1]) << 8 |
                   static_cast<uint32_t>(row[ux * 4 + 2]) << 16 |
                   static_cast<uint32_t>(row[ux * 4 + 3]) << 24;
        default: return 0;
    }
}

void TDirectDrawSurface::SetRawPixel(int x, int y, uint32_t v) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* row = bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_);
    const auto ux = static_cast<size_t>(x);
    auto byte = [](uint32_t value, int shift) { return static_cast<uint8_t>(value >> shift); };
    switch (format_.bitCount) {
        case 1: {
            const auto bit = static_cast<uint8_t>(0x80u >> (ux % 8));
            row[ux / 8] = static_cast<uint8_t>((v & 1) ? row[ux / 8] | bit : row[ux / 8] & ~bit);
            break;
        }
        case 4: {
            const int shift = ux % 2 ? 0 : 4;
            // Clears one half and keeps its neighbour: writing 3 at an even x turns 0xAB into
            // 0x3B. Higher bits of v are dropped.
            row[ux / 2] = static_cast<uint8_t>((row[ux / 2] & ~(0xF << shift)) | (v & 0xF) << shift);
            break;
        }
        case 8: row[ux] = byte(v, 0); break;
        case 16: row[ux * 2] = byte(v, 0); row[ux * 2 + 1] = byte(v, 8); break;
        case 24:
            row[ux * 3] = byte(v, 0); row[ux * 3 + 1] = byte(v, 8); row[ux * 3 + 2] = byte(v, 16);
            break;
        case 32:
            for (int i = 0; i < 4; ++i) row[ux * 4 + static_cast<size_t>(i)] = byte(v, 8 * i);
            break;
        default: break;
    }
}

// Hands f each non-empty part of the area that lies within the surface and, if there is a clipper,
// within one of its rectangles. A clipper with no rectangles lets nothing through. On a surface
// 100 pixels square, the area {-5, 10, 20, 30} becomes {0, 10, 20, 30}.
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
    // The key is the source's and is compared with its raw value, so it must be given in the
    // source's format.
    const uint32_t key = src.colorKey_;
    const bool bytes = format_.bitCount == 8 && src.format_.bitCount == 8;
    ForEachClip({x, y, x + src.width_, y + src.height_}, [&](Rect r) {
        for (int dy = r.top; dy < r.bottom; ++dy) {
            if (bytes && !transparent) {
                // Clipping on the left skips source columns too: drawn at x = -5, the copy starts
                // at source column 5.
                std::copy_n(src.bits_.begin() + static_cast<ptrdiff_t>(dy - y) * src.pitch_ + (r.left - x),
                            r.right - r.left, bits_.begin() + static_cast<ptrdiff_t>(dy) * pitch_ + r.left);
                continue;
            }
            for (int dx = r.left; dx < r.right; ++dx) {
                const uint32_t v = src.RawPixel(dx - x, dy - y);
                if (!transparent || v != key) SetRawPixel(dx, dy, v);
            }
        }
    });
}

void TDirectDrawSurface::LoadFromGraphic(const TGraphic& graphic, PixelFormat format) {
    Create(graphic.Width(), graphic.Height(), format);
    // An empty graphic has left the surface freed, so there is nothing to draw into.
    if (HasPixels()) graphic.DrawInto(*this);
}

TCanvas& TDirectDrawSurface::Canvas() {
    // Made on first use. Create and Free release the canvas but do not destroy it, so a reference
    // to it outlasts a change of size.
    if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
    return *canvas_;
}

}  // namespace platform
