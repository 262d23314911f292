// DirectDraw-style surfaces in memory: the display's back buffer and the
// off-screen pages, with their pixel formats, colour keys and clippers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "framework/gdi/pixels.h"
#include "machine_interface/system/system.h"

namespace platform {

class TCanvas;
class TDirectDrawSurface;
class TDirectDrawClipper;

// The device that owns surfaces and clippers and the palette as the display
// last loaded it (static entries included), against which colours are matched.
class TDirectDraw {
public:
    TDirectDraw();
    ~TDirectDraw();
    TDirectDraw(const TDirectDraw&) = delete;
    TDirectDraw& operator=(const TDirectDraw&) = delete;

    Palette LoadedPalette;

    // Surfaces and clippers register themselves; whatever is left when the
    // device goes is freed with it.
    void Register(TDirectDrawSurface* s) { surfaces_.push_back(s); }
    void Unregister(TDirectDrawSurface* s);
    void Register(TDirectDrawClipper* c) { clippers_.push_back(c); }
    void Unregister(TDirectDrawClipper* c);
    size_t SurfaceCount() const { return surfaces_.size(); }

private:
    std::vector<TDirectDrawSurface*> surfaces_;
    std::vector<TDirectDrawClipper*> clippers_;
};

class TDirectDrawClipper {
public:
    explicit TDirectDrawClipper(TDirectDraw* dd);
    ~TDirectDrawClipper();
    TDirectDrawClipper(const TDirectDrawClipper&) = delete;
    TDirectDrawClipper& operator=(const TDirectDrawClipper&) = delete;

    // Rectangles with exclusive right and bottom.
    void SetClipRects(std::vector<Rect> rects) { rects_ = std::move(rects); }
    const std::vector<Rect>& ClipRects() const { return rects_; }
    void Detach() { dd_ = nullptr; }

private:
    TDirectDraw* dd_;
    std::vector<Rect> rects_;
};

// A picture that can be drawn into a surface (the image list's DIBs).
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Draws the whole picture with its top-left corner at (0, 0), matching its
    // colours to the surface's format (on 8 bits, to the loaded palette).
    virtual void DrawInto(TDirectDrawSurface& target) const = 0;
};

class TDirectDrawSurface : public PixelBuffer {
public:
    explicit TDirectDrawSurface(TDirectDraw* dd);
    ~TDirectDrawSurface();
    TDirectDrawSurface(const TDirectDrawSurface&) = delete;
    TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;

    // Makes (or remakes) the pixels; 0 x 0 leaves none.
    void Create(int width, int height, PixelFormat format);
    void Free();
    TDirectDraw* DirectDraw() const { return dd_; }
    // The palette as the device last loaded it; none once the device is gone.
    const Palette* LoadedPalette() const;

    bool SystemMemory = false;

    // One colour fill over the whole surface, limited by an attached clipper.
    void Fill(uint32_t raw);
    // Copies all of src with its top-left at (x, y), cut to both surfaces and
    // to an attached clipper; with transparent, src pixels equal to src's
    // colour key are skipped.
    void Draw(int x, int y, const TDirectDrawSurface& src, bool transparent);
    // A new surface of the graphic's size in this surface's format (colour key
    // 0) with the graphic drawn into it.
    void LoadFromGraphic(const TGraphic& graphic, PixelFormat format);

    void SetClipper(TDirectDrawClipper* clipper) { clipper_ = clipper; }
    TDirectDrawClipper* Clipper() const { return clipper_; }
    void SetColorKey(uint32_t key) { colorKey_ = key; }
    uint32_t ColorKey() const { return colorKey_; }

    // Pinning system memory in place; recorded only, memory here never moves.
    void PageLock() { ++lockCount_; }
    void PageUnlock() {
        if (lockCount_ > 0) --lockCount_;
    }
    int PageLockCount() const { return lockCount_; }

    // The GDI canvas over this surface, made on first request.
    TCanvas& Canvas();
    bool HasCanvas() const { return canvas_ != nullptr; }

    void Detach();

private:
    // Calls f(rect) for each rectangle the clipper allows inside the surface.
    template <class F>
    void ForEachClip(Rect area, F f) const;

    TDirectDraw* dd_;
    TDirectDrawClipper* clipper_ = nullptr;
    uint32_t colorKey_ = 0;
    int lockCount_ = 0;
    std::unique_ptr<TCanvas> canvas_;
};

}  // namespace platform
