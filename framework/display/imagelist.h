// The image list: 8-bit Windows DIB pictures, the collection that holds them
// and builds one display colour table from their colours, and the component
// that ties the collection to a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/display/dxdraw.h"
#include "framework/display/surface.h"
#include "framework/rtl/exceptions.h"

namespace platform {

// A picture that cannot be decoded.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// An 8-bit device-independent bitmap: a 256-entry colour table and one
// palette index per pixel, kept top row first.
class TDIB : public TGraphic {
public:
    TDIB() = default;
    TDIB(int width, int height);
    // Decodes BMP file bytes (an uncompressed 8-bit DIB); throws
    // EInvalidGraphic for anything else or anything cut short.
    static TDIB FromBmp(const uint8_t* data, size_t size);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // On 8 bits each of the table's colours goes to the nearest entry of the
    // loaded palette (as PALETTERGB does); deeper surfaces get the colours.
    void DrawInto(TDirectDrawSurface& target) const override;

    TColorTable ColorTable{};
    uint8_t Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
    void SetPixel(int x, int y, uint8_t v) { pixels_[Index(x, y)] = v; }

private:
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
};

struct TPicture {
    std::unique_ptr<TGraphic> Graphic;
};

class TPictureCollectionItem {
public:
    std::string Name;
    TPicture Picture;
    int PatternWidth = 0;  // 0: one pattern, the whole picture
    int PatternHeight = 0;
    bool Transparent = false;
    bool SystemMemory = false;
    // The display surface the list prepares for the item while the display lives.
    TDirectDrawSurface* Surface = nullptr;
};

class TPictureCollection {
public:
    TPictureCollectionItem& Add();
    int Count() const { return static_cast<int>(items_.size()); }
    TPictureCollectionItem& operator[](int i) { return *items_.at(static_cast<size_t>(i)); }
    const TPictureCollectionItem& operator[](int i) const {
        return *items_.at(static_cast<size_t>(i));
    }
    // The 16 fixed colours at entries 0-7 and 248-255, then each DIB's 256
    // colours in picture order, each colour once, from entry 8 up until full.
    TColorTable MakeColorTable() const;

private:
    std::vector<std::unique_ptr<TPictureCollectionItem>> items_;
};

class TDXImageList : public TComponent {
public:
    explicit TDXImageList(TComponent* owner);
    ~TDXImageList() override;

    // The display whose initialisation and finalisation the list follows.
    void SetDXDraw(TDXDraw* display);
    TDXDraw* DXDraw = nullptr;
    TPictureCollection Items;

private:
    void PrepareSurfaces();
    void ReleaseSurfaces();
    Signal<>::Subscription displayReady_, displayGoes_;
};

}  // namespace platform
