// The device itself: creation, font table, viewport, colours, clear and show.
#include "graph/Graph.h"

#include <algorithm>

namespace Graph {

using platform::TDirectDrawClipper;

const std::array<const char*, 7> DefaultFaces = {
    "Courier New",   "System",         "Arial", "Times New Roman",
    "MS Sans Serif", "Lucida Console", "Symbol"};

// A COLORREF keeps red in the low byte; the result has it in bits 16 to 23, and the flag byte at
// the top is dropped. RGB(255, 128, 0), which is 0x0080FF, becomes 0xFF8000.
uint32_t SwapRedBlue(COLORREF c) {
    return static_cast<uint32_t>(platform::GetRValue(c)) << 16 |
           static_cast<uint32_t>(platform::GetGValue(c)) << 8 | platform::GetBValue(c);
}

// Keeps the top 5, 6 and 5 bits of red, green and blue: (255, 128, 0) gives 31, 32 and 0, packed
// as 0xFC00.
uint32_t PackRGB565(COLORREF c) {
    return static_cast<uint32_t>(platform::GetRValue(c) >> 3) << 11 |
           static_cast<uint32_t>(platform::GetGValue(c) >> 2) << 5 |
           static_cast<uint32_t>(platform::GetBValue(c) >> 3);
}

// Green keeps only 5 bits here, so (255, 128, 0) gives 31, 16 and 0, packed as 0x7E00.
uint32_t PackRGB555(COLORREF c) {
    return static_cast<uint32_t>(platform::GetRValue(c) >> 3) << 10 |
           static_cast<uint32_t>(platform::GetGValue(c) >> 3) << 5 |
           static_cast<uint32_t>(platform::GetBValue(c) >> 3);
}

TPgraph::TPgraph(platform::TDXDraw* display, int32_t pageCount, bool resetFonts) {
    FloodFillType = 0;
    BackColor = 0;
    BackNative = 0;
    DrawTarget = display;
    if (!display->DDraw()) throw EDirectDrawClipperError("Clipper cannot be made");
    Clipper = new TDirectDrawClipper(display->DDraw());
    Pages.assign(static_cast<size_t>(std::max(pageCount, 0)), nullptr);
    Canvas = &BackBuffer().Canvas();
    PatternBitmap = std::make_unique<platform::TBitmap>(8, 8);
    ViewX = 0;
    ViewY = 0;
    ViewRight = display->SurfaceWidth - 1;
    ViewBottom = display->SurfaceHeight - 1;
    ViewClip = false;
    ClipRegion.reset();
    PenStyle = Canvas->Pen.Style;
    PenWidth = Canvas->Pen.Width;
    BrushStyle = Canvas->Brush.Style;
    BrushColor = Canvas->Brush.Color;
    if (resetFonts) ResetFonts();
}

// The display must outlive this object, since BackBuffer() reaches the surface through DrawTarget.
TPgraph::~TPgraph() {
    PatternBitmap.reset();
    // Pages still in their slots stay with the display's device, which frees them.
    Pages.clear();
    // The back buffer outlives the device: it must not keep the clipper.
    if (BackBuffer().Clipper() == Clipper) BackBuffer().SetClipper(nullptr);
    delete Clipper;
    ClipRegion.reset();
}

void TPgraph::ResetFonts() {
    // A zero length marks a slot free, so the default faces land in slots 0 to 6 in order.
    for (FontSlot& slot : FontSlots) slot[0] = 0;
    for (const char* face : DefaultFaces) AddFont(face);
}

int32_t TPgraph::AddFont(const ShortString& name) {
    for (int32_t i = 0; i < kFontSlotCount; ++i) {
        FontSlot& slot = FontSlots[static_cast<size_t>(i)];
        if (slot[0] != 0) continue;
        // The closing zero byte is counted in the length: Arial is stored as 6. Even an empty name
        // therefore takes up its slot, and a name of 31 or more characters is cut to 31 with no
        // zero byte.
        const std::string stored = (name.substr(0, 255) + '\0').substr(0, 31);
        slot.fill(0);
        slot[0] = static_cast<uint8_t>(stored.size());
        std::copy(stored.begin(), stored.end(), slot.begin() + 1);
        return i;
    }
    return -1;
}

void TPgraph::SetViewport(int32_t x, int32_t y, int32_t right, int32_t bottom, bool clip) {
    ViewX = x;
    ViewY = y;
    ViewRight = right;
    ViewBottom = bottom;
    ViewClip = clip;
    platform::DeviceContext& dc = Canvas->Handle();
    dc.viewportOrg = {x, y};
    // The old clipping goes first, so a call with clip off leaves neither region nor clipper
    // behind.
    if (ClipRegion) {
        dc.clipRegion.reset();
        ClipRegion.reset();
        BackBuffer().SetClipper(nullptr);
    }
    if (clip) {
        // The rectangle's right and bottom lie just outside it, hence the added 1: columns 0 to
        // 639 become 0 to 640.
        ClipRegion = platform::Rect{x, y, right + 1, bottom + 1};
        dc.clipRegion = ClipRegion;
        Clipper->SetClipRects({*ClipRegion});
        BackBuffer().SetClipper(Clipper);
    }
}

uint32_t TPgraph::NativeColor(COLORREF colour) {
    const platform::PixelFormat& format = BackBuffer().Format();
    if (format.bitCount == 32 || format.bitCount == 24) return SwapRedBlue(colour);
    if (format.bitCount == 16)
        return format.greenMask == 0x7E0 ? PackRGB565(colour) : PackRGB555(colour);
    // Let GDI match the colour against the palette on the probe pixel, read
    // back what it wrote, and put the pixel back as it was.
    const COLORREF c = colour | 0x02000000;
    const platform::TPenMode mode = Canvas->Pen.Mode;
    Canvas->Pen.Mode = platform::pmCopy;
    const platform::Point probe{0, 0};
    const COLORREF kept = Canvas->GetSurfacePixel(probe);
    Canvas->SetSurfacePixel(probe, c);
    // The device context has to be given back before the surface memory is read directly.
    Canvas->Release();
    const uint32_t native = BackBuffer().RawPixel(probe.x, probe.y);
    Canvas->SetSurfacePixel(probe, kept);
    Canvas->Pen.Mode = mode;
    return native;
}

// PALETTERGB asks GDI for the nearest palette colour, not for this index, so two entries of the
// same colour cannot be told apart by the result.
COLORREF TPgraph::PaletteColor(uint8_t index) const {
    const platform::RGBQUAD& e = DrawTarget->ColorTable[index];
    return platform::PALETTERGB(e.rgbRed, e.rgbGreen, e.rgbBlue);
}

// Only the tables change here; ShowColour calls UpdatePalette afterwards to bring the change to
// the display.
void TPgraph::SetPaletteEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    DrawTarget->ColorTable[index] = {blue, green, red, 0};
    DrawTarget->DefaultColorTable[index] = DrawTarget->ColorTable[index];
}

uint32_t TPgraph::SetBackColor(COLORREF colour) {
    BackNative = NativeColor(colour);
    BackColor = colour;
    return BackNative;
}

void TPgraph::ClearScreen() {
    // Without the clipper the fill reaches the whole surface, not just the viewport; SetViewport
    // below puts the clipper back if ViewClip is set.
    BackBuffer().SetClipper(nullptr);
    Canvas->Release();
    BackBuffer().Fill(BackNative);
    SetViewport(ViewX, ViewY, ViewRight, ViewBottom, ViewClip);
}

void TPgraph::ShowScreen() {
    Canvas->Release();
    DrawTarget->Flip();
}

}  // namespace Graph
