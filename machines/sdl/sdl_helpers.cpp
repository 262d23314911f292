/*
 * Turns SDL's keys and buttons into Windows virtual-key events, and does the arithmetic behind the
 * display: fitting the picture into a window, making pixels from palette indices, scaling cursors
 * and timing blanks. ComputeLetterbox yields the box that WindowToLogical, LogicalToWindow and
 * WindowSpan read, and all three sample at pixel centres so that they agree with each other. Only
 * KeyTranslator keeps state between calls, namely which modifiers are down. Rectangles exclude
 * their right and bottom edges.
 */
#include "machines/sdl/sdl_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::sdl {
namespace {

int VirtualKeyFromScancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    // SDL numbers 0 after 9 while the virtual keys have it before 1, so 0 is a case of its own
    // below, on the keypad too.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    // F13 does not follow F12 in SDL's numbering, hence two ranges.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return VK_F13 + (sc - SDL_SCANCODE_F13);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD1 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
        case SDL_SCANCODE_0:
            return '0';
        case SDL_SCANCODE_RETURN:
            return VK_RETURN;
        case SDL_SCANCODE_ESCAPE:
            return VK_ESCAPE;
        case SDL_SCANCODE_BACKSPACE:
            return VK_BACK;
        case SDL_SCANCODE_TAB:
            return VK_TAB;
        case SDL_SCANCODE_SPACE:
            return VK_SPACE;
        case SDL_SCANCODE_MINUS:
            return VK_OEM_MINUS;
        case SDL_SCANCODE_EQUALS:
            return VK_OEM_PLUS;
        case SDL_SCANCODE_LEFTBRACKET:
            return VK_OEM_4;
        case SDL_SCANCODE_RIGHTBRACKET:
            return VK_OEM_6;
        case SDL_SCANCODE_BACKSLASH:
            return VK_OEM_5;
        case SDL_SCANCODE_NONUSHASH:
            return VK_OEM_5;
        case SDL_SCANCODE_SEMICOLON:
            return VK_OEM_1;
        case SDL_SCANCODE_APOSTROPHE:
            return VK_OEM_7;
        case SDL_SCANCODE_GRAVE:
            return VK_OEM_3;
        case SDL_SCANCODE_COMMA:
            return VK_OEM_COMMA;
        case SDL_SCANCODE_PERIOD:
            return VK_OEM_PERIOD;
        case SDL_SCANCODE_SLASH:
            return VK_OEM_2;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return VK_OEM_102;
        case SDL_SCANCODE_CAPSLOCK:
            return VK_CAPITAL;
        case SDL_SCANCODE_PRINTSCREEN:
            return VK_SNAPSHOT;
        case SDL_SCANCODE_SCROLLLOCK:
            return VK_SCROLL;
        case SDL_SCANCODE_PAUSE:
            return VK_PAUSE;
        case SDL_SCANCODE_INSERT:
            return VK_INSERT;
        case SDL_SCANCODE_HOME:
            return VK_HOME;
        case SDL_SCANCODE_PAGEUP:
            return VK_PRIOR;
        case SDL_SCANCODE_DELETE:
            return VK_DELETE;
        case SDL_SCANCODE_END:
            return VK_END;
        case SDL_SCANCODE_PAGEDOWN:
            return VK_NEXT;
        case SDL_SCANCODE_RIGHT:
            return VK_RIGHT;
        case SDL_SCANCODE_LEFT:
            return VK_LEFT;
        case SDL_SCANCODE_DOWN:
            return VK_DOWN;
        case SDL_SCANCODE_UP:
            return VK_UP;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return VK_NUMLOCK;
        case SDL_SCANCODE_KP_DIVIDE:
            return VK_DIVIDE;
        case SDL_SCANCODE_KP_MULTIPLY:
            return VK_MULTIPLY;
        case SDL_SCANCODE_KP_MINUS:
            return VK_SUBTRACT;
        case SDL_SCANCODE_KP_PLUS:
            return VK_ADD;
        case SDL_SCANCODE_KP_ENTER:
            return VK_RETURN;
        case SDL_SCANCODE_KP_0:
            return VK_NUMPAD0;
        case SDL_SCANCODE_KP_PERIOD:
            return VK_DECIMAL;
        case SDL_SCANCODE_APPLICATION:
            return VK_APPS;
        case SDL_SCANCODE_LCTRL:
            return VK_LCONTROL;
        case SDL_SCANCODE_LSHIFT:
            return VK_LSHIFT;
        case SDL_SCANCODE_LALT:
            return VK_LMENU;
        case SDL_SCANCODE_LGUI:
            return VK_LWIN;
        case SDL_SCANCODE_RCTRL:
            return VK_RCONTROL;
        case SDL_SCANCODE_RSHIFT:
            return VK_RSHIFT;
        case SDL_SCANCODE_RALT:
            return VK_RMENU;
        case SDL_SCANCODE_RGUI:
            return VK_RWIN;
        default:
            return 0;
    }
}

// The generic code of a left/right modifier code, 0 for other keys.
int GenericModifier(int vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return 0;
    }
}

}  // namespace

// The keycode is tried first so that letters follow the user's layout: the key at the Q position
// of a French keyboard gives 'A'. The scancode decides only when the symbol has no code here. A
// result of 0 means no known key, and KeyTranslator::Key drops it.
int VirtualKeyFromSdl(SDL_Scancode scancode, SDL_Keycode keycode) {
    if (keycode >= SDLK_a && keycode <= SDLK_z) return 'A' + (keycode - SDLK_a);
    if (keycode >= SDLK_0 && keycode <= SDLK_9) return '0' + (keycode - SDLK_0);
    // A named key is the key standing where a standard layout has it; its
    // keycode names that place.
    if (keycode & SDLK_SCANCODE_MASK)
        return VirtualKeyFromScancode(SDL_Scancode(keycode & ~SDLK_SCANCODE_MASK));
    // These keycodes are plain characters without the scancode bit, so the test above does not
    // catch them.
    switch (keycode) {
        case SDLK_RETURN:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_DELETE:
            return VK_DELETE;
        default:
            break;
    }
    // Any other symbol (the top row of a French layout gives & and é) keeps
    // its key's place, as Windows reports for those layouts.
    return VirtualKeyFromScancode(scancode);
}

// The values are Windows' own button codes; 3 is passed over because it is VK_CANCEL. PollEvents
// sends nothing for 0.
int VirtualKeyFromMouseButton(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 4;
        case SDL_BUTTON_X1:
            return 5;
        case SDL_BUTTON_X2:
            return 6;
        default:
            return 0;
    }
}

// A modifier gives two events, its generic code and its sided one, nested so that the generic key
// is down for as long as either side is. With both Shifts held, releasing the left sends only
// VK_LSHIFT up; VK_SHIFT goes up after the right one. Other keys pass straight through, held-key
// repeats included.
void KeyTranslator::Key(int vk, bool down, std::vector<InputEvent>& out) {
    if (vk <= 0 || vk > 255) return;
    const auto event = [&](int code) {
        out.push_back({down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, code, {}, {}});
    };
    const int generic = GenericModifier(vk);
    if (!generic) {
        event(vk);
        return;
    }
    // This works because every left code is even and its right twin is the next number.
    const int other = vk ^ 1;  // the other side: 0xA0 <-> 0xA1, ...
    down_[vk] = down;
    if (down) {
        event(generic);
        event(vk);
    } else {
        event(vk);
        if (!down_[other]) event(generic);
    }
}

namespace {

// Plain division rounds towards zero, which would fold positions just left of an edge onto it: -7
// / 2 is -3, but this gives -4. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Window pixel n (from the rectangle's edge) shows logical pixel
// floor((2n + 1) * logical / (2 * box)); this is the first n showing g or more.
int64_t FirstShowing(int64_t g, int logical, int box) {
    // Negating before and after the floor makes it a ceiling. With 640 logical pixels in a box of
    // 1440, g = 1 gives 2240 / 1280 = 1.75, so window pixel 2 is the first to show logical pixel
    // 1.
    return -FloorDiv(-(2 * g * box - logical), 2 * int64_t(logical));
}

// Whether linear filtering of a picture prescaled k times keeps the window
// pixel picked for the centre of every logical pixel clear of its neighbours.
bool CentresStayPure(int logical, int box, int k) {
    // Logical pixel g fills texels k*g to k*(g + 1), and linear filtering mixes in a neighbour
    // within half a texel of either end. For k = 2 and g = 0, u must lie between about 0.53 and
    // 1.47; for k = 1 no position passes.
    constexpr double kMargin = 1.0 / 32;  // texels, for the filter's own rounding
    for (int g = 0; g < logical; ++g) {
        const double centre = double((2 * int64_t(g) + 1) * box / (2 * int64_t(logical))) + 0.5;
        const double u = centre * k * logical / box;  // in prescaled texels
        if (u < k * g + 0.5 + kMargin || u > k * (g + 1) - 0.5 - kMargin) return false;
    }
    return true;
}

// A scale above 8 that is not whole never enters the search below and is drawn nearest.
constexpr int kMaxPrescale = 8;

// Returns 0 for nearest drawing, 1 for plain linear, or the factor to enlarge by before the linear
// step. An exact whole scale, equal both ways, needs no filtering. UpdateGeometry passes a
// maxTexture of 0 when the renderer cannot draw into textures.
int Prescale(int logicalW, int logicalH, int w, int h, int maxTexture) {
    if (w % logicalW == 0 && h % logicalH == 0 && w / logicalW == h / logicalH) return 0;
    if (maxTexture <= 0) return 0;
    if (w < logicalW || h < logicalH) return 1;  // smaller than the game: plain linear
    // The next whole multiple, or more where the scale is so near a whole one
    // that some logical pixel would show only mixed with a neighbour.
    int k = (std::max(w, h * logicalW / logicalH) + logicalW - 1) / logicalW;
    // A larger k narrows the mixed strip relative to a logical pixel, so a failing factor may be
    // followed by one that passes. Both axes must pass with the same k.
    for (; k <= kMaxPrescale && k * logicalW <= maxTexture && k * logicalH <= maxTexture; ++k) {
        if (CentresStayPure(logicalW, w, k) && CentresStayPure(logicalH, h, k)) return k;
    }
    return 0;  // nearest rather than blurred pixels
}

}  // namespace

// Fits the largest box of the logical shape into the window. For 640x480 in 1920x1080 the height
// limits: w = 1440, h = 1080, x = 240, scale 2.25, and prescale 3 if textures may be 1920 wide.
// With any size not positive, only the logical size is filled in.
Letterbox ComputeLetterbox(int windowW, int windowH, int logicalW, int logicalH, int maxTexture) {
    Letterbox box;
    box.logicalW = logicalW;
    box.logicalH = logicalH;
    if (windowW <= 0 || windowH <= 0 || logicalW <= 0 || logicalH <= 0) return box;
    // Compares the two shapes by cross-multiplying, in 64 bits, so neither rounding nor overflow
    // can pick the wrong side.
    if (int64_t(windowW) * logicalH <= int64_t(windowH) * logicalW) {
        box.w = windowW;
        box.h = std::clamp(int((int64_t(windowW) * logicalH * 2 + logicalW) / (2 * logicalW)), 1,
                           windowH);
    } else {
        box.h = windowH;
        box.w = std::clamp(int((int64_t(windowH) * logicalW * 2 + logicalH) / (2 * logicalH)), 1,
                           windowW);
    }
    box.scale = double(box.w) / logicalW;
    box.prescale = Prescale(logicalW, logicalH, box.w, box.h, maxTexture);
    // An odd spare pixel goes to the right or bottom bar.
    box.x = (windowW - box.w) / 2;
    box.y = (windowH - box.h) / 2;
    return box;
}

// Takes the centre of the window pixel. With the box at x = 240, 1440 wide for 640, wx = 242 gives
// 5 * 640 / 2880 = 1. Positions over the bars clamp to the nearest edge pixel.
Point WindowToLogical(const Letterbox& box, int wx, int wy) {
    if (box.w <= 0 || box.h <= 0) return {};
    const int64_t lx = FloorDiv((2 * int64_t(wx - box.x) + 1) * box.logicalW, 2 * int64_t(box.w));
    const int64_t ly = FloorDiv((2 * int64_t(wy - box.y) + 1) * box.logicalH, 2 * int64_t(box.h));
    return {int32_t(std::clamp<int64_t>(lx, 0, box.logicalW - 1)),
            int32_t(std::clamp<int64_t>(ly, 0, box.logicalH - 1))};
}

// Picks the window pixel holding the logical pixel's centre. Where the box is no smaller than the
// game, WindowToLogical brings it back to the same point, so a pointer put there does not drift.
Point LogicalToWindow(const Letterbox& box, Point p) {
    if (box.logicalW <= 0 || box.logicalH <= 0) return p;
    return {box.x + int32_t((2 * int64_t(p.x) + 1) * box.w / (2 * int64_t(box.logicalW))),
            box.y + int32_t((2 * int64_t(p.y) + 1) * box.h / (2 * int64_t(box.logicalH)))};
}

// Converts edges, not centres, so rectangles that touch in the game also touch in the window,
// without gap or overlap.
Rect WindowSpan(const Letterbox& box, const Rect& r) {
    if (box.logicalW <= 0 || box.logicalH <= 0) return r;
    return {box.x + int32_t(FirstShowing(r.left, box.logicalW, box.w)),
            box.y + int32_t(FirstShowing(r.top, box.logicalH, box.h)),
            box.x + int32_t(FirstShowing(r.right, box.logicalW, box.w)),
            box.y + int32_t(FirstShowing(r.bottom, box.logicalH, box.h))};
}

// The rectangle starts inside out, so the first differing row sets every side. Differences at (3,
// 5) and (10, 7) give {3, 5, 11, 8}; equal pictures give an empty rectangle.
Rect ChangedRect(const uint32_t* before, const uint32_t* after, int width, int height) {
    Rect r{width, height, 0, 0};
    const size_t rowBytes = size_t(width) * sizeof(uint32_t);
    for (int y = 0; y < height; ++y) {
        const uint32_t* a = before + size_t(y) * size_t(width);
        const uint32_t* b = after + size_t(y) * size_t(width);
        // Past this test the row holds a difference, which is what stops the two unbounded scans
        // below.
        if (std::memcmp(a, b, rowBytes) == 0) continue;
        r.top = std::min(r.top, y);
        r.bottom = y + 1;
        int x = 0;
        while (a[x] == b[x]) ++x;
        r.left = std::min(r.left, x);
        int last = width - 1;
        while (a[last] == b[last]) --last;
        r.right = std::max(r.right, last + 1);
    }
    if (r.bottom == 0) return {};
    return r;
}

Point ClampIntoRect(Point p, const Rect& r) {
    // Without this, std::clamp would get a low bound above its high one, which is undefined.
    if (r.right <= r.left || r.bottom <= r.top) return p;  // an empty rectangle holds nothing
    return {std::clamp(p.x, r.left, r.right - 1), std::clamp(p.y, r.top, r.bottom - 1)};
}

// Blends with src's alpha, not premultiplied, and yields an opaque pixel whatever dst's alpha.
// Adding 127 rounds to nearest: 200 over 100 at alpha 128 is (25600 + 12700 + 127) / 255 = 150.
uint32_t BlendOver(uint32_t src, uint32_t dst) {
    const uint32_t a = src >> 24;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

std::array<uint32_t, 256> ArgbTable(const Palette& palette) {
    std::array<uint32_t, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        const Rgb& c = palette[i];
        table[i] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
    return table;
}

// The source pitch counts bytes, one per pixel, and so does dstPitchBytes, since a locked
// texture's rows may be longer than width * 4. Rows are therefore stepped through a byte pointer.
void ConvertIndexed(const uint8_t* src, int srcPitch, int width, int height,
                    const std::array<uint32_t, 256>& table, uint32_t* dst, int dstPitchBytes) {
    auto* out = reinterpret_cast<uint8_t*>(dst);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = src + ptrdiff_t(y) * srcPitch;
        auto* row = reinterpret_cast<uint32_t*>(out + ptrdiff_t(y) * dstPitchBytes);
        for (int x = 0; x < width; ++x) row[x] = table[in[x]];
    }
}

ScaledCursor ScaleCursor(const CursorImage& image, double scale) {
    constexpr int n = CursorImage::kSize;
    ScaledCursor c;
    c.size = std::max(1, int(std::lround(n * scale)));
    // Recomputed from the rounded size, so that the image fills the square exactly.
    const double s = double(c.size) / n;
    c.argb.resize(size_t(c.size) * c.size);
    for (int y = 0; y < c.size; ++y) {
        const int sy = std::min(n - 1, int(y / s));
        for (int x = 0; x < c.size; ++x) {
            const int sx = std::min(n - 1, int(x / s));
            const uint8_t v = image.pixels[size_t(sy) * n + sx];
            c.argb[size_t(y) * c.size + x] = v == 1 ? 0xFF000000u : v == 2 ? 0xFFFFFFFFu : 0u;
        }
    }
    // The hot spot moves to the middle of its enlarged pixel: 3 at a scale of 2.25 becomes
    // floor(3.5 * 2.25) = 7.
    c.hotX = std::clamp(int(std::floor((image.hotX + 0.5) * s)), 0, c.size - 1);
    c.hotY = std::clamp(int(std::floor((image.hotY + 0.5) * s)), 0, c.size - 1);
    return c;
}

// The result is strictly later than nowUs unless the grid has yet to begin: with origin 1000 and
// period 16667, a time of exactly 1000 gives 17667. periodUs must be positive.
int64_t BlankGrid::NextAfter(int64_t nowUs) const {
    if (nowUs < originUs) return originUs;
    return originUs + ((nowUs - originUs) / periodUs + 1) * periodUs;
}

int64_t PeriodUsForRefresh(int refreshHz) {
    // SDL reports 0 for an unknown rate, and PaceByDisplay passes 0 on failure; 60 Hz, or 16667
    // microseconds, then stands in and keeps the period above zero.
    if (refreshHz <= 0) refreshHz = 60;
    return (1000000 + refreshHz / 2) / refreshHz;
}

// Chooses the display sharing the largest area with the window; the earlier one wins a tie. With
// no overlap the result is -1, for which PaceByDisplay asks SDL instead.
int DisplayShowing(const std::vector<Rect>& displays, const Rect& window) {
    int best = -1;
    int64_t bestArea = 0;
    for (size_t i = 0; i < displays.size(); ++i) {
        const Rect& d = displays[i];
        const int64_t w = std::min(d.right, window.right) - std::max(d.left, window.left);
        const int64_t h = std::min(d.bottom, window.bottom) - std::max(d.top, window.top);
        // Both sides are tested because two negative ones would multiply to a positive area.
        if (w > 0 && h > 0 && w * h > bestArea) {
            best = int(i);
            bestArea = w * h;
        }
    }
    return best;
}

}  // namespace platform::sdl
