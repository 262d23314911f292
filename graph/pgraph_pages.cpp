// Pages: off-screen surfaces holding pictures, put onto the back buffer.
#include <new>
#include <stdexcept>

#include "graph/Graph.h"

namespace Graph {

namespace {
// More than this the pack cannot make; a picture that big is a broken one.
constexpr uint64_t kMaxSurfaceBytes = uint64_t{1} << 30;
}  // namespace

// The page holds no picture until LoadPage; index must be below the page count given to the
// constructor.
void TPgraph::CreatePage(int32_t index, bool systemMemory) {
    auto* page = new platform::TDirectDrawSurface(DrawTarget->DDraw());
    page->SystemMemory = systemMemory;
    Pages[static_cast<size_t>(index)] = page;
}

void TPgraph::LoadPage(int32_t index, const platform::TGraphic& graphic) {
    platform::TDirectDrawSurface* page = Pages[static_cast<size_t>(index)];
    if (!page) return;
    const int w = graphic.Width(), h = graphic.Height();
    const platform::PixelFormat format = BackBuffer().Format();
    // Widened to 64 bits before multiplying: 40000 by 40000 pixels at 32 bits come to 6400000000
    // bytes, which 32-bit arithmetic would wrap.
    const uint64_t bytes = static_cast<uint64_t>(std::max(w, 0)) *
                           static_cast<uint64_t>(std::max(h, 0)) *
                           static_cast<uint64_t>(format.bitCount) / 8;
    try {
        // Thrown inside the try so that an oversized picture ends like a failed allocation, as
        // EDirectDrawSurfaceError. The page object stays in its slot for FreePage.
        if (bytes > kMaxSurfaceBytes) throw std::bad_alloc();
        page->LoadFromGraphic(graphic, format);
    } catch (const std::bad_alloc&) {
        page->Free();
        throw EDirectDrawSurfaceError("Surface cannot be made");
    } catch (const std::length_error&) {
        page->Free();
        throw EDirectDrawSurfaceError("Surface cannot be made");
    }
    if (page->SystemMemory && page->HasPixels()) page->PageLock();
}

void TPgraph::FreePage(int32_t index) {
    // A reference to the slot itself, so that the null written at the end makes a second call
    // return early.
    platform::TDirectDrawSurface*& page = Pages[static_cast<size_t>(index)];
    if (!page) return;
    if (page->SystemMemory && page->Width() != 0 && page->Height() != 0) page->PageUnlock();
    delete page;
    page = nullptr;
}

void TPgraph::PutPage(int32_t index, int32_t x, int32_t y, bool transparent,
                      uint32_t transparentColor) {
    // Draw takes surface coordinates, so the viewport origin that GDI calls get from the device
    // context is added by hand.
    x += ViewX;
    y += ViewY;
    Canvas->Release();
    if (platform::TDirectDrawSurface* page = Pages[static_cast<size_t>(index)]) {
        page->SetColorKey(transparentColor);
        BackBuffer().Draw(x, y, *page, transparent);
    }
    // Runs for an empty slot too, as the canvas was released either way.
    SetViewport(ViewX, ViewY, ViewRight, ViewBottom, ViewClip);
}

}  // namespace Graph
