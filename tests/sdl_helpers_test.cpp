/*
 * Tests the plain calculations that stand between SDL and a 640 by 480 game: key and mouse codes,
 * fitting the picture on a screen, converting pixels and cursors, timing blanks and picking a
 * display. Tables of inputs with their expected results serve the tests where single values
 * matter. The scaling tests instead run one list of screen sizes through ComputeLetterbox and pass
 * the resulting box to the coordinate functions, so a change to the box shows up in all of them.
 * Rectangles have exclusive right and bottom edges throughout.
 */
#include "machines/sdl/sdl_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace platform::sdl {
namespace {

// The scancode tells where the key sits and the keycode which symbol the keymap puts there. The
// two vary independently in the table, because the result can depend on either.
struct KeyCase {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    // Zero is the expected result for a key that has no code, so it must never be used as a real
    // one.
    int vk;
};

// The symbol decides first, and the position is a fallback for digit row keys whose symbol is a
// character without a code of its own. The 3 key carrying Mute therefore gives 0 and not 0x33,
// while the 1 key carrying '&' still gives 0x31.
TEST(VirtualKeyFromSdl, MapsKeysToWindowsCodes) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 0x41},
        {SDL_SCANCODE_Y, SDLK_y, 0x59},
        {SDL_SCANCODE_Z, SDLK_z, 0x5A},
        // Letters follow the layout (AZERTY: the key at Q gives A) ...
        {SDL_SCANCODE_Q, SDLK_a, 0x41},
        // ... the digit row does not where it gives no digit (AZERTY: the 1
        // key types '&', the 2 key 'é') ...
        {SDL_SCANCODE_1, SDLK_AMPERSAND, 0x31},
        {SDL_SCANCODE_2, 0xE9, 0x32},
        // ... and a keymap of its own, as input tools upload, is read by its
        // symbols: 1 on the Escape key, 2 on Caps Lock, W on F1, Escape and
        // Return on letter keys, F5 on the digit 5's key.
        {SDL_SCANCODE_ESCAPE, SDLK_1, 0x31},
        {SDL_SCANCODE_CAPSLOCK, SDLK_2, 0x32},
        {SDL_SCANCODE_F1, SDLK_w, 0x57},
        {SDL_SCANCODE_E, SDLK_ESCAPE, 0x1B},
        {SDL_SCANCODE_R, SDLK_RETURN, 0x0D},
        {SDL_SCANCODE_5, SDLK_F5, 0x74},
        {SDL_SCANCODE_F2, SDLK_LSHIFT, 0xA0},
        {SDL_SCANCODE_3, SDLK_MUTE, 0},
        {SDL_SCANCODE_0, SDLK_0, 0x30},
        {SDL_SCANCODE_9, SDLK_9, 0x39},
        {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0x08},
        {SDL_SCANCODE_TAB, SDLK_TAB, 0x09},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x0D},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
        {SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0x13},
        {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, 0x14},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0x1B},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, 0x20},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0x21},
        {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0x22},
        {SDL_SCANCODE_END, SDLK_END, 0x23},
        {SDL_SCANCODE_HOME, SDLK_HOME, 0x24},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x25},
        {SDL_SCANCODE_UP, SDLK_UP, 0x26},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0x27},
        {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x28},
        {SDL_SCANCODE_INSERT, SDLK_INSERT, 0x2D},
        {SDL_SCANCODE_DELETE, SDLK_DELETE, 0x2E},
        {SDL_SCANCODE_KP_0, SDLK_KP_0, 0x60},
        {SDL_SCANCODE_KP_1, SDLK_KP_1, 0x61},
        {SDL_SCANCODE_KP_9, SDLK_KP_9, 0x69},
        {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0x6A},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0x6B},
        {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0x6D},
        {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, 0x6E},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE, 0x6F},
        {SDL_SCANCODE_F1, SDLK_F1, 0x70},
        {SDL_SCANCODE_F12, SDLK_F12, 0x7B},
        {SDL_SCANCODE_F13, SDLK_F13, 0x7C},
        {SDL_SCANCODE_F24, SDLK_F24, 0x87},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0x90},
        {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0x91},
        {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, 0xA0},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0xA1},
        {SDL_SCANCODE_LCTRL, SDLK_LCTRL, 0xA2},
        {SDL_SCANCODE_RCTRL, SDLK_RCTRL, 0xA3},
        {SDL_SCANCODE_LALT, SDLK_LALT, 0xA4},
        {SDL_SCANCODE_RALT, SDLK_RALT, 0xA5},
        {SDL_SCANCODE_LGUI, SDLK_LGUI, 0x5B},
        {SDL_SCANCODE_RGUI, SDLK_RGUI, 0x5C},
        {SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, 0xBA},
        {SDL_SCANCODE_EQUALS, SDLK_EQUALS, 0xBB},
        {SDL_SCANCODE_COMMA, SDLK_COMMA, 0xBC},
        {SDL_SCANCODE_MINUS, SDLK_MINUS, 0xBD},
        {SDL_SCANCODE_PERIOD, SDLK_PERIOD, 0xBE},
        {SDL_SCANCODE_SLASH, SDLK_SLASH, 0xBF},
        {SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0xC0},
        {SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, 0xDB},
        {SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, 0xDC},
        {SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, 0xDD},
        {SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, 0xDE},
        // Keys the game has no code for are dropped.
        {SDL_SCANCODE_MUTE, SDLK_MUTE, 0},
        {SDL_SCANCODE_AC_BACK, SDLK_AC_BACK, 0},
    };
    for (const KeyCase& c : cases) {
        // A failed row does not stop the loop. Some scancodes occur in several rows, so the name
        // in the message has to be read together with the printed codes to find the row.
        EXPECT_EQ(VirtualKeyFromSdl(c.scancode, c.keycode), c.vk)
            << SDL_GetScancodeName(c.scancode);
    }
}

// SDL numbers the middle button before the right one, while Windows gives right 2 and middle 4, so
// the number cannot be passed straight through. Code 3 is not a mouse button on Windows, which is
// why the sequence skips it. Button 9 has no code and gives 0.
TEST(VirtualKeyFromMouseButton, MapsButtons) {
    const std::pair<uint8_t, int> cases[] = {
        {SDL_BUTTON_LEFT, 1}, {SDL_BUTTON_RIGHT, 2}, {SDL_BUTTON_MIDDLE, 4},
        {SDL_BUTTON_X1, 5},   {SDL_BUTTON_X2, 6},    {9, 0},
    };
    for (const auto& [button, vk] : cases) EXPECT_EQ(VirtualKeyFromMouseButton(button), vk);
}

// "+A0" is a KeyDown of 0xA0, "-10" a KeyUp of 0x10.
std::vector<std::string> Translate(const std::vector<std::pair<int, bool>>& keys) {
    // One translator takes the whole list, because what a release produces depends on which keys
    // were pressed before it. A fresh one for each key would lose that.
    KeyTranslator t;
    std::vector<InputEvent> events;
    for (const auto& [vk, down] : keys) t.Key(vk, down, events);
    std::vector<std::string> out;
    for (const InputEvent& e : events) {
        char buf[8];
        // Sign, two hex digits and the terminator take four bytes for codes up to 0xFF, well
        // within the buffer.
        std::snprintf(buf, sizeof buf, "%c%02X", e.kind == InputEvent::Kind::KeyDown ? '+' : '-',
                      e.vk);
        out.push_back(buf);
    }
    return out;
}

TEST(KeyTranslator, GenericModifierFollowsBothSides) {
    using V = std::vector<std::string>;
    // The generic code goes down before the sided one and comes up after it, so the generic key is
    // held for the whole time the sided key is.
    EXPECT_EQ(Translate({{0xA0, true}, {0xA0, false}}), (V{"+10", "+A0", "-A0", "-10"}));
    // Right Ctrl let go while left Ctrl is still down: Ctrl stays down.
    EXPECT_EQ(Translate({{0xA2, true}, {0xA3, true}, {0xA3, false}, {0xA2, false}}),
              (V{"+11", "+A2", "+11", "+A3", "-A3", "-A2", "-11"}));
    // The same rule starting from the right side: each press repeats the generic 0x12 down, but
    // only the release of the last side held sends it up.
    EXPECT_EQ(Translate({{0xA5, true}, {0xA4, true}, {0xA5, false}, {0xA4, false}}),
              (V{"+12", "+A5", "+12", "+A4", "-A5", "-A4", "-12"}));
    // A letter has no generic partner and yields one event a change. Code 0, the result for
    // unmapped keys, yields no event at all.
    EXPECT_EQ(Translate({{0x41, true}, {0x41, false}, {0, true}}), (V{"+41", "-41"}));
}

TEST(ComputeLetterbox, FillsTheScreensHeightOrWidthAtFourToThree) {
    struct Case {
        // The screen size, then the box it must give: left, top, width and height of the picture,
        // the logical size, the scale, and the prescale. A prescale of 0 means nearest filtering,
        // 1 means linear with no enlargement first, and a larger one is the whole factor applied
        // before linear filtering.
        int w, h;
        Letterbox box;
    };
    // The next whole number above the scale is not always enough. At 1.25 a factor of 2 would put
    // window pixel 1, the centre of game pixel 1, at texel 1.9, between texels 1 and 2, which
    // belong to game pixels 0 and 1. A factor of 3 puts it at 3.1, between texels 3 and 4, both of
    // game pixel 1.
    const Case cases[] = {
        // Whole-number scales: nearest, no prescaling.
        {640, 480, {0, 0, 640, 480, 640, 480, 1.0, 0}},
        {1280, 1024, {0, 32, 1280, 960, 640, 480, 2.0, 0}},
        {2560, 1440, {320, 0, 1920, 1440, 640, 480, 3.0, 0}},
        // Any other scale: prescaled to the next whole multiple at least.
        {1920, 1080, {240, 0, 1440, 1080, 640, 480, 2.25, 3}},
        {1366, 768, {171, 0, 1024, 768, 640, 480, 1.6, 3}},
        {1280, 720, {160, 0, 960, 720, 640, 480, 1.5, 2}},
        {800, 600, {0, 0, 800, 600, 640, 480, 1.25, 3}},
        {3840, 2160, {480, 0, 2880, 2160, 640, 480, 4.5, 5}},
        {1280, 800, {106, 0, 1067, 800, 640, 480, 1067.0 / 640, 3}},
        // So near 1:1 that no small multiple keeps pixels apart: nearest.
        {700, 500, {16, 0, 667, 500, 640, 480, 667.0 / 640, 0}},
        // Smaller than the game: linear straight down, still 4:3.
        {320, 240, {0, 0, 320, 240, 640, 480, 0.5, 1}},
        {480, 480, {0, 60, 480, 360, 640, 480, 0.75, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeLetterbox(c.w, c.h, 640, 480), c.box) << c.w << "x" << c.h;
    }
    // A renderer that cannot draw into a texture keeps nearest filtering.
    EXPECT_EQ(ComputeLetterbox(1920, 1080, 640, 480, 0).prescale, 0);
    // Nor is the prescaled picture larger than the renderer's textures.
    EXPECT_EQ(ComputeLetterbox(1920, 1080, 640, 480, 1900).prescale, 0);
}

// Screens whose scale is not a whole number, and two whose scale is.
const std::pair<int, int> kScreens[] = {{1366, 768}, {1920, 1080}, {1280, 720},  {800, 600},
                                        {1280, 800}, {1600, 900},  {3840, 2160}, {700, 500},
                                        {640, 480},  {1280, 1024}};

// What linear filtering of the prescaled picture shows at a window pixel on
// one axis: the logical pixels mixed there, with their weights.
struct Sample {
    int a, b;
    // The share of b, from 0 up to but not including 1; a has the rest. At 0 the pixel shows a
    // alone, whatever b is.
    double weightB;
};
Sample Filtered(const Letterbox& box, int windowPixel, int logical, int size, int offset) {
    const int k = box.prescale;
    if (k == 0) {  // nearest: the logical pixel under the centre
        const int g = int(std::floor((windowPixel - offset + 0.5) * logical / size));
        return {g, g, 0.0};
    }
    const double t = (windowPixel - offset + 0.5) * k * logical / size - 0.5;  // texel space
    const int t0 = std::clamp(int(std::floor(t)), 0, k * logical - 1);
    // The last texel has no neighbour, so it is paired with itself, as edge clamping does.
    const int t1 = std::min(t0 + 1, k * logical - 1);
    // Whole division by the factor turns a texel back into the game pixel it was copied from.
    return {t0 / k, t1 / k, t - std::floor(t)};
}

TEST(SharpBilinear, TheCentreOfEveryGamePixelShowsThatPixelAlone) {
    for (const auto& [w, h] : kScreens) {
        const Letterbox box = ComputeLetterbox(w, h, 640, 480);
        // Running g over 640 columns also visits all 480 rows, since g * 3 / 4 climbs from 0 to
        // 479 in steps of 0 or 1.
        for (int g = 0; g < 640; ++g) {
            // The window pixel under the game pixel's centre. On 1920 x 1080, column 1 has its
            // centre at 1.5 * 2.25 = 3.375, so it gives 240 + 3 = 243.
            const Point c = LogicalToWindow(box, {g, g * 3 / 4});
            const Sample sx = Filtered(box, c.x, 640, box.w, box.x);
            const Sample sy = Filtered(box, c.y, 480, box.h, box.y);
            // Two texels of the same game pixel may be mixed freely. A neighbouring game pixel is
            // accepted only with a weight of exactly zero.
            EXPECT_TRUE(sx.a == g && (sx.b == g || sx.weightB == 0.0))
                << w << "x" << h << " column " << g << " mixes " << sx.a << "/" << sx.b;
            EXPECT_TRUE(sy.a == g * 3 / 4 && (sy.b == g * 3 / 4 || sy.weightB == 0.0))
                << w << "x" << h << " row " << g * 3 / 4;
        }
    }
}

TEST(SharpBilinear, NoColumnOrRowIsDroppedOrDoubled) {
    for (const auto& [w, h] : kScreens) {
        const Letterbox box = ComputeLetterbox(w, h, 640, 480);
        for (const auto& [logical, size, offset, axis] :
             {std::tuple{640, box.w, box.x, 0}, std::tuple{480, box.h, box.y, 1}}) {
            // Along the axis, window pixels show the game's pixels in order, each
            // on floor(scale) or ceil(scale) of them: an even grid.
            std::vector<int> runs(size_t(logical), 0);
            int last = 0;
            for (int n = offset; n < offset + size; ++n) {
                // The other coordinate stays on the first row or column of the picture, so only
                // the axis under test changes.
                const Point p =
                    axis == 0 ? WindowToLogical(box, n, box.y) : WindowToLogical(box, box.x, n);
                const int g = axis == 0 ? p.x : p.y;
                // A step back or a jump over a game pixel ends the whole test here, before the
                // counts are compared.
                ASSERT_TRUE(g == last || g == last + 1) << w << "x" << h << " at " << n;
                last = g;
                ++runs[size_t(g)];
            }
            // At 1.6 each game pixel must get 1 or 2 window pixels; at a whole scale such as 2
            // both bounds are equal and each gets exactly 2. Every listed screen has a scale of at
            // least 1, so the lower bound also proves that none is missing.
            const double scale = double(size) / logical;
            for (int g = 0; g < logical; ++g) {
                EXPECT_GE(runs[size_t(g)], int(std::floor(scale))) << w << "x" << h << " " << g;
                EXPECT_LE(runs[size_t(g)], int(std::ceil(scale))) << w << "x" << h << " " << g;
            }
        }
    }
}

// The result is the bounding box of the differences, so unchanged pixels between them are
// included: changes at rows 1 and 4 of column 2 give rows 1 to 4. Equal pictures give the empty
// rectangle.
TEST(ChangedRect, HoldsEveryPixelThatDiffersAndNoMore) {
    struct Case {
        const char* name;
        std::vector<Point> changed;
        Rect expected;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one pixel", {{5, 3}}, {5, 3, 6, 4}},
        {"the corners", {{0, 0}, {7, 5}}, {0, 0, 8, 6}},
        {"a column", {{2, 1}, {2, 4}}, {2, 1, 3, 5}},
        {"a row's two ends", {{0, 2}, {7, 2}}, {0, 2, 8, 3}},
    };
    for (const Case& c : cases) {
        // The changed value differs from the background in its lowest bit alone, so the comparison
        // has to be exact.
        std::vector<uint32_t> before(8 * 6, 0xFF102030u), after = before;
        for (const Point p : c.changed) after[size_t(p.y) * 8 + p.x] = 0xFF102031u;
        EXPECT_EQ(ChangedRect(before.data(), after.data(), 8, 6), c.expected) << c.name;
    }
}

// This can hold because no listed screen is smaller than the game. Below a scale of 1 several game
// pixels would share a window pixel and could not all come back.
TEST(Coordinates, LogicalToWindowAndBackIsExactOnEveryPixel) {
    for (const auto& [w, h] : kScreens) {
        const Letterbox box = ComputeLetterbox(w, h, 640, 480);
        for (int x = 0; x < 640; ++x) {
            // Every seventh row is tried with every column, 69 rows in all.
            for (int y = 0; y < 480; y += 7) {
                const Point win = LogicalToWindow(box, {x, y});
                ASSERT_EQ(WindowToLogical(box, win.x, win.y), (Point{x, y})) << w << "x" << h;
            }
        }
    }
}

TEST(Coordinates, WindowToLogicalScalesAndClampsTheBars) {
    const Letterbox box = ComputeLetterbox(1280, 1024, 640, 480);  // scale 2, bars of 32
    // The result is the pixel under the centre, not the top left one: 10.5 * 2 = 21 across, and
    // 20.5 * 2 = 41 down below the bar of 32.
    EXPECT_EQ(LogicalToWindow(box, {10, 20}), (Point{21, 32 + 41}));
    EXPECT_EQ(WindowToLogical(box, 21, 73), (Point{10, 20}));
    // Window pixels 20 and 21 both belong to column 10, and 72 and 73 to row 20; one pixel less on
    // each axis belongs to the game pixel before.
    EXPECT_EQ(WindowToLogical(box, 20, 72), (Point{10, 20}));
    EXPECT_EQ(WindowToLogical(box, 19, 71), (Point{9, 19}));
    EXPECT_EQ(WindowToLogical(box, 100, 0), (Point{50, 0}));         // top bar
    EXPECT_EQ(WindowToLogical(box, 1279, 1023), (Point{639, 479}));  // bottom bar
    // Left of the window clamps to column 0, while the row is still scaled: (500 - 32) / 2 = 234.
    EXPECT_EQ(WindowToLogical(box, -5, 500), (Point{0, 234}));
    // 1366 x 768: 1.6 window pixels a game pixel, from x = 171.
    const Letterbox wide = ComputeLetterbox(1366, 768, 640, 480);
    EXPECT_EQ(LogicalToWindow(wide, {0, 0}), (Point{171, 0}));
    // 2.5 * 1.6 = 4, so the point lies 4 pixels into the picture on both axes.
    EXPECT_EQ(LogicalToWindow(wide, {2, 2}), (Point{175, 4}));
    EXPECT_EQ(WindowToLogical(wide, 173, 2), (Point{1, 1}));
    // Window pixels are judged by their centres: row 2 gives 2.5 / 1.6 = 1.56, still game row 1,
    // and row 3 gives 3.5 / 1.6 = 2.19, game row 2.
    EXPECT_EQ(WindowToLogical(wide, 173, 3), (Point{1, 2}));
    EXPECT_EQ(WindowToLogical(wide, 174, 4), (Point{2, 2}));
}

TEST(Coordinates, WindowSpanHoldsExactlyThePixelsOfTheRectangle) {
    // The area keeps clear of the picture's edges on purpose of the checks below. WindowToLogical
    // clamps, so with an area starting at column 0 the window pixel to its left would also count
    // as inside.
    const Rect area{8, 8, 624, 464};
    for (const auto& [w, h] : kScreens) {
        const Letterbox box = ComputeLetterbox(w, h, 640, 480);
        const Rect span = WindowSpan(box, area);
        const auto inside = [&](int wx, int wy) {
            return Contains(area, WindowToLogical(box, wx, wy));
        };
        // The first and last pixels of the span must map into the area and the next one out on
        // each side must not, which leaves no room for a span that is a pixel too large or too
        // small.
        EXPECT_TRUE(inside(span.left, span.top)) << w << "x" << h;
        EXPECT_TRUE(inside(span.right - 1, span.bottom - 1)) << w << "x" << h;
        EXPECT_FALSE(inside(span.left - 1, span.top)) << w << "x" << h;
        EXPECT_FALSE(inside(span.left, span.top - 1)) << w << "x" << h;
        EXPECT_FALSE(inside(span.right, span.top)) << w << "x" << h;
        EXPECT_FALSE(inside(span.left, span.bottom)) << w << "x" << h;
    }
    // Doubled and moved down by the bar: 8 * 2 = 16 and 624 * 2 = 1248 across, 32 + 464 * 2 = 960
    // for the bottom.
    EXPECT_EQ(WindowSpan(ComputeLetterbox(1280, 1024, 640, 480), area),
              (Rect{16, 32 + 16, 1248, 32 + 928}));
}

// The right and bottom edges are outside, so 624 clamps to 623 and 464 to 463. Each axis clamps by
// itself, and a point already inside is returned unchanged.
TEST(ClampIntoRect, NearestPointInsideWithExclusiveEdges) {
    const Rect r{8, 8, 624, 464};
    const std::pair<Point, Point> cases[] = {
        {{100, 100}, {100, 100}}, {{0, 0}, {8, 8}},         {{639, 479}, {623, 463}},
        {{624, 200}, {623, 200}}, {{300, 464}, {300, 463}}, {{8, 463}, {8, 463}},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ClampIntoRect(in, r), out);
    EXPECT_FALSE(Contains(r, {624, 100}));
    EXPECT_TRUE(Contains(r, {623, 463}));
}

TEST(ConvertIndexed, LooksUpEveryPixelAndHonoursBothPitches) {
    Palette palette{};
    palette[0] = {0, 0, 0};
    palette[7] = {0x12, 0x34, 0x56};
    palette[255] = {255, 255, 255};
    const uint8_t src[2][4] = {{7, 0, 255, 99}, {255, 7, 0, 99}};  // pitch 4, width 3
    uint32_t dst[2][5];
    // The marker value makes a write beyond the three converted pixels of a row visible.
    std::fill(&dst[0][0], &dst[0][0] + 10, 0xDEADBEEFu);
    // Both pitches are in bytes: 4 for a source row of four indices, 5 * 4 for a destination row
    // of five 32-bit pixels. Either one taken as the width would put the second row in the wrong
    // place.
    ConvertIndexed(&src[0][0], 4, 3, 2, ArgbTable(palette), &dst[0][0], 5 * 4);
    EXPECT_EQ(dst[0][0], 0xFF123456u);
    EXPECT_EQ(dst[0][1], 0xFF000000u);
    EXPECT_EQ(dst[0][2], 0xFFFFFFFFu);
    EXPECT_EQ(dst[0][3], 0xDEADBEEFu);  // past the width: untouched
    EXPECT_EQ(dst[1][0], 0xFFFFFFFFu);
    EXPECT_EQ(dst[1][1], 0xFF123456u);
    EXPECT_EQ(dst[1][2], 0xFF000000u);
}

// Each colour channel is (source * alpha + destination * (255 - alpha)) / 255, rounded to nearest:
// 227.6 becomes 228, 0xE4, where cutting off the fraction would give 0xE3.
TEST(BlendOver, MixesByTheSourcesAlphaRoundedAndGivesAnOpaquePixel) {
    struct Case {
        const char* name;
        uint32_t src, dst, want;
    };
    const Case cases[] = {
        {"opaque source replaces", 0xFF123456, 0xFFABCDEF, 0xFF123456},
        {"clear source keeps", 0x00123456, 0xFFABCDEF, 0xFFABCDEF},
        // Red and green 255 * 128 / 255 = 128; blue (255 * 128 + 200 * 127) / 255 = 227.6.
        {"half white over blue-ish", 0x80FFFFFF, 0xFF0000C8, 0xFF8080E4},
        {"half black over white", 0x80000000, 0xFFFFFFFF, 0xFF7F7F7F},
        {"alpha of a see-through destination ignored", 0xFF010203, 0x00FFFFFF, 0xFF010203},
    };
    for (const Case& c : cases) EXPECT_EQ(BlendOver(c.src, c.dst), c.want) << c.name;
}

TEST(ScaleCursor, ScalesPixelsAndHotSpot) {
    CursorImage image;
    image.hotX = 16;
    image.hotY = 15;
    // Pixel values are 1 for black and 2 for white; those left unset come out as fully
    // transparent.
    image.pixels[0] = 1;           // (0, 0) black
    image.pixels[31] = 2;          // (31, 0) white
    image.pixels[5 * 32 + 3] = 2;  // (3, 5) white
    const ScaledCursor one = ScaleCursor(image, 1.0);
    EXPECT_EQ(one.size, 32);
    EXPECT_EQ(one.hotX, 16);
    EXPECT_EQ(one.hotY, 15);
    EXPECT_EQ(one.argb[0], 0xFF000000u);
    EXPECT_EQ(one.argb[31], 0xFFFFFFFFu);
    EXPECT_EQ(one.argb[1], 0u);

    const ScaledCursor two = ScaleCursor(image, 2.0);
    EXPECT_EQ(two.size, 64);
    // The hot spot is scaled from its pixel's centre, 16.5 * 2 = 33 and 15.5 * 2 = 31, so it stays
    // in the middle of the enlarged pixel.
    EXPECT_EQ(two.hotX, 33);
    EXPECT_EQ(two.hotY, 31);
    // Source pixel (3, 5) becomes the block of columns 6 and 7 in rows 10 and 11; the row below it
    // must stay clear.
    for (int y = 10; y < 12; ++y) {
        for (int x = 6; x < 8; ++x) EXPECT_EQ(two.argb[y * 64 + x], 0xFFFFFFFFu);
    }
    EXPECT_EQ(two.argb[12 * 64 + 6], 0u);
    EXPECT_EQ(two.argb[63], 0xFFFFFFFFu);

    const ScaledCursor half = ScaleCursor(image, 1.5);
    EXPECT_EQ(half.size, 48);
    // 16.5 * 1.5 = 24.75, with the fraction dropped.
    EXPECT_EQ(half.hotX, 24);
}

// Blanks fall at 1000 plus whole multiples of 16667. A time exactly on a blank gives the following
// one, so a caller that waits for the result and asks again always moves on.
TEST(BlankGrid, NextBlankIsStrictlyLater) {
    const BlankGrid grid{1000, 16667};
    EXPECT_EQ(grid.NextAfter(0), 1000);
    EXPECT_EQ(grid.NextAfter(1000), 17667);
    EXPECT_EQ(grid.NextAfter(17666), 17667);
    EXPECT_EQ(grid.NextAfter(17667), 34334);
    // A refresh rate of 0 is treated as 60 Hz. Periods are rounded to the nearest microsecond:
    // 16666.7 becomes 16667 and 13333.3 becomes 13333.
    EXPECT_EQ(PeriodUsForRefresh(0), 16667);
    EXPECT_EQ(PeriodUsForRefresh(60), 16667);
    EXPECT_EQ(PeriodUsForRefresh(75), 13333);
}

struct DisplayCase {
    const char* name;
    std::vector<Rect> displays;
    Rect window;
    // Index into displays, in list order and not by position on the desktop, or -1 when the window
    // overlaps none.
    int expected;
};

class DisplayShowingTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayShowingTest, IsTheDisplayTheWindowCoversMost) {
    const DisplayCase& c = GetParam();
    EXPECT_EQ(DisplayShowing(c.displays, c.window), c.expected);
}

// Two monitors side by side, as a desktop of 1366 x 768 and 1920 x 1080 is.
const std::vector<Rect> kTwo{{0, 0, 1366, 768}, {1366, 0, 3286, 1080}};

// The astride cases turn on the overlap widths, as the height lies fully within both displays.
// From 1000 the 640 wide window has 366 columns on the first and 274 on the second, from 1100 it
// has 266 and 374, and from 1046 it has 320 on each, where the earlier display wins. The names
// become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rule, DisplayShowingTest,
    ::testing::Values(DisplayCase{"OneDisplay", {{0, 0, 640, 480}}, {0, 0, 640, 480}, 0},
                      DisplayCase{"FullScreenOnTheFirstOfTwo", kTwo, {0, 0, 1366, 768}, 0},
                      DisplayCase{"FullScreenOnTheSecondOfTwo", kTwo, {1366, 0, 3286, 1080}, 1},
                      DisplayCase{"AWindowInsideTheSecond", kTwo, {2000, 300, 2640, 780}, 1},
                      DisplayCase{"AstrideMoreOnTheFirst", kTwo, {1000, 100, 1640, 580}, 0},
                      DisplayCase{"AstrideMoreOnTheSecond", kTwo, {1100, 100, 1740, 580}, 1},
                      DisplayCase{"AstrideHalfAndHalfIsTheFirsts", kTwo, {1046, 100, 1686, 580}, 0},
                      DisplayCase{"TheSecondAboveTheFirst",
                                  {{0, 1080, 1920, 2160}, {0, 0, 1920, 1080}},
                                  {0, 0, 1920, 1080},
                                  1},
                      DisplayCase{"TouchingAnEdgeIsNotShowing", kTwo, {3286, 0, 3926, 480}, -1},
                      DisplayCase{"OutsideEveryDisplay", kTwo, {-700, -500, -60, -20}, -1},
                      DisplayCase{"NoDisplays", {}, {0, 0, 640, 480}, -1}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace platform::sdl
