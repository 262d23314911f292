// Picture bytes of any kind: the DIB parser takes an 8-bit picture or raises
// EInvalidGraphic, and a picture it takes draws without reaching outside it.
#include <cstdint>
#include <cstdlib>

#include "framework/display/imagelist.h"
#include "framework/display/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::TDIB dib;
    try {
        dib = platform::TDIB::FromBmp(data, size);
    } catch (const platform::EInvalidGraphic&) {
        return 0;
    }
    if (dib.Width() <= 0 || dib.Height() <= 0) std::abort();
    // The last pixel is where a row counted wrong would show.
    static_cast<void>(dib.Pixel(dib.Width() - 1, dib.Height() - 1));
    platform::TDirectDrawSurface surface(nullptr);
    surface.Create(32, 32, platform::PixelFormat::Rgb32());
    dib.DrawInto(surface);
    return 0;
}
