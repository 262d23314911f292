// The drawing device over the display's back buffer: font table, viewport,
// colour conversion and palette entries, fills, outlines, text and pages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/display/dxdraw.h"
#include "framework/display/surface.h"
#include "framework/gdi/canvas.h"
#include "framework/gdi/color.h"
#include "framework/gdi/font.h"
#include "framework/rtl/exceptions.h"

namespace Graph {

using platform::COLORREF;

// A length byte and up to 255 single-byte (Windows-1252) characters.
using ShortString = std::string;

// A font slot: a length byte (0 to 31) and up to 31 characters.
using FontSlot = std::array<uint8_t, 32>;

inline constexpr int kFontSlotCount = 16;
extern const std::array<const char*, 7> DefaultFaces;

class EDirectDrawClipperError : public platform::Exception {
public:
    using platform::Exception::Exception;
};
class EDirectDrawSurfaceError : public platform::Exception {
public:
    using platform::Exception::Exception;
};

uint32_t SwapRedBlue(COLORREF colour);
uint32_t PackRGB565(COLORREF colour);
uint32_t PackRGB555(COLORREF colour);

class TPgraph {
public:
    TPgraph(platform::TDXDraw* display, int32_t pageCount, bool resetFonts);
    virtual ~TPgraph();
    TPgraph(const TPgraph&) = delete;
    TPgraph& operator=(const TPgraph&) = delete;

    // Device and colours.
    void ResetFonts();
    int32_t AddFont(const ShortString& name);
    void SetViewport(int32_t x, int32_t y, int32_t right, int32_t bottom, bool clip);
    uint32_t NativeColor(COLORREF colour);
    COLORREF PaletteColor(uint8_t index) const;
    void SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
    uint32_t SetBackColor(COLORREF colour);
    void ClearScreen();
    void ShowScreen();

    // Drawing and text.
    void SetDrawColor(COLORREF colour);
    void SetFill(int32_t style, COLORREF colour, int32_t mode);
    void FillBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void DrawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void FloodFillAt(int32_t x, int32_t y, COLORREF border);
    void SelectFont(int32_t code, int32_t direction, int32_t size);
    void WriteText(int32_t x, int32_t y, const ShortString& text);
    // The logical font SelectFont makes for these arguments.
    platform::LOGFONTA FontDescription(int32_t code, int32_t direction, int32_t size) const;

    // Pages.
    void CreatePage(int32_t index, bool systemMemory);
    void LoadPage(int32_t index, const platform::TGraphic& graphic);
    void FreePage(int32_t index);
    void PutPage(int32_t index, int32_t x, int32_t y, bool transparent, uint32_t transparentColor);

    // Fields, in declaration order.
    platform::TDirectDrawClipper* Clipper = nullptr;
    int32_t PenStyle = 0;
    int32_t PenWidth = 0;
    int32_t BrushStyle = 0;
    COLORREF BrushColor = 0;
    int32_t FontCode = 0;
    int32_t TextDirection = 0;
    int32_t TextSize = 0;
    int32_t ViewX = 0;
    int32_t ViewY = 0;
    int32_t ViewRight = 0;
    int32_t ViewBottom = 0;
    bool ViewClip = false;
    std::optional<platform::Rect> ClipRegion;  // set exactly while clipping is applied
    std::unique_ptr<platform::TBitmap> PatternBitmap;
    int32_t FloodFillType = 0;
    COLORREF BackColor = 0;
    uint32_t BackNative = 0;
    platform::TCanvas* Canvas = nullptr;
    platform::TDXDraw* DrawTarget = nullptr;
    std::vector<platform::TDirectDrawSurface*> Pages;
    std::array<FontSlot, kFontSlotCount> FontSlots{};

private:
    platform::TDirectDrawSurface& BackBuffer() const { return DrawTarget->Surface(); }
};

}  // namespace Graph
