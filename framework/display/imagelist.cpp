/*
 * Decodes 8-bit BMP data into pictures, gathers their colours into one display table, and keeps a
 * ready-to-draw surface for each picture while a display is up. The list listens to its display's
 * signals: initialisation makes the surfaces through LoadFromGraphic(), which calls back into
 * DrawInto(), and finalisation deletes them. Pictures stay in the collection throughout, so the
 * surfaces are disposable copies in the display's format.
 */
#include "framework/display/imagelist.h"

#include <algorithm>

#include "framework/gdi/color.h"

namespace platform {

namespace {

[[noreturn]] void Invalid(const std::string& why) {
    throw EInvalidGraphic("Bitmap image is not valid: " + why);
}

uint32_t U16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}
// Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more shifted by 24
// would not fit a signed int.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(U32(p));
}

constexpr size_t kFileHeader = 14;
constexpr uint32_t kBiRgb = 0;
constexpr int64_t kMaxSide = 32768;

}  // namespace

TDIB::TDIB(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

TDIB TDIB::FromBmp(const uint8_t* data, size_t size) {
    if (!data || size < kFileHeader + 40) Invalid("too short for its headers");
    if (data[0] != 'B' || data[1] != 'M') Invalid("no BM signature");
    // Offsets and sizes taken from the file are held in 64 bits, so the sums and products in the
    // checks below cannot wrap.
    const uint64_t offBits = U32(data + 10);
    const uint32_t infoSize = U32(data + 14);
    if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
        Invalid("unknown information header size " + std::to_string(infoSize));
    if (kFileHeader + infoSize > size) Invalid("information header cut short");
    const uint8_t* info = data + kFileHeader;
    const int64_t width = I32(info + 4);
    const int64_t rawHeight = I32(info + 8);
    const uint32_t planes = U16(info + 12);
    const uint32_t bitCount = U16(info + 14);
    const uint32_t compression = U32(info + 16);
    const uint64_t colorsUsed = U32(info + 32);
    if (planes != 1) Invalid("planes must be 1");
    if (bitCount != 8) Invalid(std::to_string(bitCount) + " bits per pixel, not 8");
    if (compression != kBiRgb) Invalid("compressed pixels");
    // A negative height marks rows stored top first. It is negated in 64 bits, where even the
    // lowest 32-bit value has a positive counterpart.
    const bool topDown = rawHeight < 0;
    const int64_t height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        Invalid("size " + std::to_string(width) + " x " + std::to_string(rawHeight));
    if (colorsUsed > 256) Invalid("more than 256 colours");
    // A count of 0 stands for the full table of 256. With a 40-byte header the pixels then start
    // at 14 + 40 + 1024 = 1078 or later.
    const uint64_t colours = colorsUsed == 0 ? 256 : colorsUsed;
    const uint64_t tableAt = kFileHeader + infoSize;
    if (tableAt + colours * 4 > offBits) Invalid("colour table overlaps the pixels");
    // Rows are padded to a multiple of 4 bytes: width 5 gives (5 + 3) & ~3 = 8, and width 8 stays
    // 8.
    const uint64_t stride = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    // The offset is compared first, so that size - offBits cannot go below zero.
    if (offBits > size || stride * static_cast<uint64_t>(height) > size - offBits)
        Invalid("pixels cut short");

    TDIB dib(static_cast<int>(width), static_cast<int>(height));
    // Entries past a shorter table keep their zero value, so a pixel index beyond it still finds a
    // colour.
    for (uint64_t i = 0; i < colours; ++i) {
        const uint8_t* q = data + tableAt + i * 4;
        dib.ColorTable[i] = {q[0], q[1], q[2], 0};
    }
    for (int64_t row = 0; row < height; ++row) {
        const uint8_t* src = data + offBits + static_cast<uint64_t>(row) * stride;
        // Bottom-up files store the last row first: with height 480, file row 0 becomes y = 479.
        const int y = static_cast<int>(topDown ? row : height - 1 - row);
        std::copy_n(src, width, dib.pixels_.begin() + static_cast<ptrdiff_t>(y) * width);
    }
    return dib;
}

// Resolves the 256 table colours once, then translates pixels by lookup, so the costly colour
// match is not repeated per pixel. On an indexed surface the result depends on the palette loaded
// at this moment; a later palette change does not redraw it.
void TDIB::DrawInto(TDirectDrawSurface& target) const {
    if (!target.HasPixels()) return;
    const bool indexed = target.Format().indexed();
    uint32_t map[256];
    for (size_t i = 0; i < 256; ++i) {
        const RGBQUAD& q = ColorTable[i];
        const COLORREF c = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        map[i] =
            ResolveColor(target.Format(), target.LoadedPalette(), indexed ? (c | 0x02000000u) : c);
    }
    const int w = std::min(width_, target.Width()), h = std::min(height_, target.Height());
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = pixels_.data() + Index(0, y);
        if (target.Format().bitCount == 8) {
            uint8_t* dst = target.Bits() + static_cast<ptrdiff_t>(y) * target.Pitch();
            for (int x = 0; x < w; ++x) dst[x] = static_cast<uint8_t>(map[src[x]]);
            continue;
        }
        for (int x = 0; x < w; ++x) target.SetRawPixel(x, y, map[src[x]]);
    }
}

TPictureCollectionItem& TPictureCollection::Add() {
    items_.push_back(std::make_unique<TPictureCollectionItem>());
    return *items_.back();
}

// Entries 8 to 247 leave room for 240 picture colours. If the first picture brings 200 new ones
// they fill 8 to 207, the second picture's first 40 new ones fill 208 to 247, and the rest are
// left out. Picture order therefore decides which colours survive; unfilled entries stay black.
TColorTable TPictureCollection::MakeColorTable() const {
    TColorTable table{};
    const Palette& statics = StaticPalette();
    std::vector<RGBQUAD> held;
    auto fixed = [&](size_t i) {
        table[i] = {statics[i].b, statics[i].g, statics[i].r, 0};
        held.push_back(table[i]);
    };
    for (size_t i = 0; i < 8; ++i) fixed(i);
    for (size_t i = 248; i < 256; ++i) fixed(i);
    size_t next = 8;
    for (const auto& item : items_) {
        const auto* dib = dynamic_cast<const TDIB*>(item->Picture.Graphic.get());
        if (!dib) continue;
        for (const RGBQUAD& q : dib->ColorTable) {
            if (next >= 248) return table;
            const RGBQUAD c{q.rgbBlue, q.rgbGreen, q.rgbRed, 0};
            // The fixed colours are in held too, so a picture colour equal to one of them takes no
            // entry.
            if (std::find(held.begin(), held.end(), c) != held.end()) continue;
            table[next++] = c;
            held.push_back(c);
        }
    }
    return table;
}

TDXImageList::TDXImageList(TComponent* owner) : TComponent(owner) {}

TDXImageList::~TDXImageList() {
    ReleaseSurfaces();
}

void TDXImageList::SetDXDraw(TDXDraw* display) {
    // The surfaces belong to the old display's device, so they go before the list stops following
    // it.
    ReleaseSurfaces();
    displayReady_.Reset();
    displayGoes_.Reset();
    DXDraw = display;
    if (!display) return;
    displayReady_ = display->OnInitializeSurface.Subscribe([this] { PrepareSurfaces(); });
    displayGoes_ = display->OnFinalizeSurface.Subscribe([this] { ReleaseSurfaces(); });
}

// Needs the display's device, back buffer and loaded palette, which Initialize() has set up before
// it emits the signal. Items without a picture keep a null Surface.
void TDXImageList::PrepareSurfaces() {
    ReleaseSurfaces();
    for (int i = 0; i < Items.Count(); ++i) {
        TPictureCollectionItem& item = Items[i];
        if (!item.Picture.Graphic) continue;
        item.Surface = new TDirectDrawSurface(DXDraw->DDraw());
        item.Surface->SystemMemory = item.SystemMemory;
        item.Surface->LoadFromGraphic(*item.Picture.Graphic, DXDraw->Surface().Format());
    }
}

void TDXImageList::ReleaseSurfaces() {
    for (int i = 0; i < Items.Count(); ++i) {
        // Deleting a surface also unregisters it from its device, which would otherwise delete it
        // a second time.
        delete Items[i].Surface;
        Items[i].Surface = nullptr;
    }
}

}  // namespace platform
