// Pure pieces of the real machine, kept apart from windows and devices so that
// they can be tested without a display: key mapping, the letterbox, coordinate
// conversion, palette conversion and cursor scaling.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "machine_interface/system/system.h"

namespace platform::sdl {

// Windows virtual-key code of an SDL key, 0 for keys the game has no code for.
// Where the key's symbol is a digit, a letter or a named key (Escape, Return,
// the F-keys, ...), the code follows the symbol, whatever key of a layout or
// of a keymap of its own (an on-screen keyboard's, an automation tool's) gives
// it; any other symbol keeps its key's place (the digit row stays 0x30-0x39 on
// a French layout). Shift, Ctrl and Alt give their left/right codes.
int VirtualKeyFromSdl(SDL_Scancode scancode, SDL_Keycode keycode);

// Virtual-key code of an SDL mouse button, 0 for none.
int VirtualKeyFromMouseButton(uint8_t button);

// Turns left/right modifier codes into the events Windows would report: the
// generic Shift/Ctrl/Alt code goes down with the first side and up only when
// neither side is down any more. Other keys pass straight through.
class KeyTranslator {
public:
    void Key(int vk, bool down, std::vector<InputEvent>& out);
    void Reset() { down_.fill(false); }

private:
    std::array<bool, 256> down_{};
};

// Where the game's screen lands in a window: the largest centred rectangle of
// the logical aspect. A whole-number scale is drawn with nearest filtering;
// any other sharp-bilinear: nearest up to prescale times the logical size,
// then linear filtering down to the rectangle.
struct Letterbox {
    int x = 0, y = 0, w = 0, h = 0;  // in window pixels
    int logicalW = 0, logicalH = 0;
    double scale = 1.0;  // w / logicalW
    int prescale = 0;    // 0: nearest, straight to the rectangle
    friend bool operator==(const Letterbox&, const Letterbox&) = default;
};
// maxTexture bounds the prescaled picture's sides; 0 when the renderer cannot
// draw into a texture, which leaves nearest filtering.
Letterbox ComputeLetterbox(int windowW, int windowH, int logicalW, int logicalH,
                           int maxTexture = 8192);

// The logical pixel under the centre of a window pixel, clamped into the
// logical screen.
Point WindowToLogical(const Letterbox& box, int wx, int wy);
// The window pixel nearest to the centre of a logical pixel: the way back
// gives the same logical pixel, and it shows that pixel's own colour.
Point LogicalToWindow(const Letterbox& box, Point p);
// The window pixels whose logical pixels lie in r (right and bottom exclusive
// on both sides).
Rect WindowSpan(const Letterbox& box, const Rect& r);

// The smallest rectangle (right and bottom exclusive) holding every pixel
// where two width x height pictures differ; empty (all zero) when none does.
Rect ChangedRect(const uint32_t* before, const uint32_t* after, int width, int height);

// The nearest point of r (right and bottom exclusive) to p; p itself if inside.
Point ClampIntoRect(Point p, const Rect& r);
inline bool Contains(const Rect& r, Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// 0xAARRGGBB of every palette entry, opaque.
std::array<uint32_t, 256> ArgbTable(const Palette& palette);
// An 0xAARRGGBB pixel over an opaque one, by its alpha (as SDL's blend mode
// BLEND, rounded to the nearest): the result is opaque.
uint32_t BlendOver(uint32_t src, uint32_t dst);
// Converts width x height indices into ARGB rows.
void ConvertIndexed(const uint8_t* src, int srcPitch, int width, int height,
                    const std::array<uint32_t, 256>& table, uint32_t* dst, int dstPitchBytes);

// A cursor picture scaled by nearest neighbour: ARGB pixels (transparent, opaque
// black, opaque white) and the hot spot moved with it.
struct ScaledCursor {
    int size = 0;
    int hotX = 0, hotY = 0;
    std::vector<uint32_t> argb;  // size * size
};
ScaledCursor ScaleCursor(const CursorImage& image, double scale);

// Timing of the vertical blank when the renderer does not wait for it itself:
// a grid of blanks from an origin, in microseconds.
struct BlankGrid {
    int64_t originUs = 0;
    int64_t periodUs = 16667;
    // The first blank strictly after nowUs.
    int64_t NextAfter(int64_t nowUs) const;
};
int64_t PeriodUsForRefresh(int refreshHz);
// The display a window shows on, whose refresh paces its frames: of the
// displays' bounds, the one the window's rectangle overlaps most (the first
// of equals); -1 when it overlaps none.
int DisplayShowing(const std::vector<Rect>& displays, const Rect& window);

}  // namespace platform::sdl
