// The texts of the game's screens, each where it belongs and in its colour:
// some frame of a game shows the text exactly as the drawing device draws it
// alone at that place, in that font.
#include <algorithm>
#include <memory>

#include "framework/app/application.h"
#include "framework/display/dxdraw.h"
#include "framework/display/imagelist.h"
#include "graph/Graph.h"
#include "resources/embedded.h"
#include "tests/case_name.h"
#include "tests/game_facts.h"
#include "tests/game_fixture.h"
#include "tests/support/display_fixture.h"

namespace {

using platform::Point;
using platform::Rgb;

constexpr Rgb kWhite{255, 255, 255}, kYellow{255, 255, 0}, kRed{255, 0, 0}, kBlack{0, 0, 0};

struct TextCase {
    const char* what;
    int speedKey;
    Player::Answer answer;  // at atLevel, the levels before it answered right
    const char* text;
    int x, y, height;
    Rgb colour;
    bool onBlack;  // nothing else near it: the rest of its box is black
    int atLevel = 1;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.what;
}

// Plays the game first, then draws the text alone on a display of its own to learn which pixels it
// covers, and searches the recorded frames for those pixels, so no glyph shapes are stored in the
// test.
class ScreenTextTest : public GameTest, public ::testing::WithParamInterface<TextCase> {
protected:
    // covers holds one flag per screen pixel, at y * 640 + x. The corners start at opposite
    // extremes, so the first pixel found sets both: a pixel at (15, 50) makes each corner 15,50.
    struct Ink {
        std::vector<Point> pixels;
        std::vector<bool> covers = std::vector<bool>(640 * 480);
        Point topLeft{640, 480}, bottomRight{0, 0};
    };

    // Where the text's pixels fall when it is drawn alone on a black screen.
    static Ink InkOf(const TextCase& c) {
        const DisplayFixture screen;
        platform::TDXDraw* display = screen.display;
        Ink ink;
        {
            Graph::TPgraph g(display, 8, true);
            g.SetBackColor(platform::RGB(0, 0, 0));
            g.ClearScreen();
            // Read back from the cleared screen before the text is drawn, so any pixel that
            // differs later is ink, whatever value the surface stores for black.
            const uint32_t background = display->Surface().RawPixel(0, 0);
            g.SelectFont(16, 0, c.height);
            g.SetFill(1, 0, 1);
            g.SetDrawColor(platform::RGB(255, 255, 255));
            g.WriteText(c.x, c.y, c.text);
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    if (display->Surface().RawPixel(x, y) != background) {
                        ink.pixels.push_back({x, y});
                        ink.covers[static_cast<size_t>(y * 640 + x)] = true;
                        ink.topLeft = {std::min(ink.topLeft.x, x), std::min(ink.topLeft.y, y)};
                        ink.bottomRight = {std::max(ink.bottomRight.x, x),
                                           std::max(ink.bottomRight.y, y)};
                    }
        }
        return ink;
    }

    // Every ink pixel must have the text's colour. With onBlack the rest of the box must also be
    // black, which catches remains of an older text under the new one, such as a 10 under an 11.
    // Without it, anything may surround the ink.
    static bool Shows(const platform::SimSystem::Frame& f, const Ink& ink, const TextCase& c) {
        for (const Point& p : ink.pixels)
            if (f.At(p.x, p.y) != c.colour) return false;
        if (!c.onBlack) return true;
        // A margin of two pixels round the ink holds nothing else.
        for (int y = ink.topLeft.y - 2; y <= ink.bottomRight.y + 2; ++y)
            for (int x = ink.topLeft.x - 2; x <= ink.bottomRight.x + 2; ++x)
                if (!ink.covers[static_cast<size_t>(y * 640 + x)] && f.At(x, y) != kBlack)
                    return false;
        return true;
    }
};

TEST_P(ScreenTextTest, SomeFrameShowsItExactlyInItsPlaceAndColour) {
    const TextCase& c = GetParam();
    player.speedKeys = {c.speedKey};
    // For atLevel 11, levels 1 to 10 are answered right and level 11 gets the case's answer, Late
    // or Wrong, which loses the game.
    player.plan = [&](int level) { return level < c.atLevel ? Player::Answer::Correct : c.answer; };
    Play();
    const Ink ink = InkOf(c);
    // Without ink Shows would accept the first frame, as its loops have nothing to reject; the
    // lower bound rules out such an empty match.
    ASSERT_GT(ink.pixels.size(), 20u);
    const bool shown =
        std::any_of(sim.frames.begin(), sim.frames.end(),
                    [&](const platform::SimSystem::Frame& f) { return Shows(f, ink, c); });
    EXPECT_TRUE(shown) << "no frame shows \"" << c.text << "\" at (" << c.x << ", " << c.y << ")";
}

// The two pictures, each centred on its screen: some frame shows every pixel
// of the picture in its own colour at its place, but for the rows of the texts
// drawn over it.
struct PictureCase {
    const char* what;
    const unsigned char* bmp;
    // Refers to the resource's own size object, which is read only when the test runs, not when
    // the table is built.
    const size_t& size;
    Player::Answer answer;  // at level 1
    Point at;
    // These are rows of the screen, not of the picture: with the picture at y 15, the pair 100,
    // 340 leaves out picture rows 85 to 324.
    std::vector<std::pair<int, int>> textRows;  // [first, last) rows left out
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.what;
}

class PictureTest : public GameTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureTest, SomeFrameShowsItWholeInItsPlace) {
    const PictureCase& c = GetParam();
    // The answer is the same at every level. Both cases give Late, so the game is lost at level 1
    // and goes on to the loss and replay screens.
    player.plan = [&](int) { return c.answer; };
    Play();
    const platform::TDIB picture = platform::TDIB::FromBmp(c.bmp, c.size);
    const auto shows = [&](const platform::SimSystem::Frame& f) {
        for (int y = 0; y < picture.Height(); ++y) {
            const int row = c.at.y + y;
            if (std::any_of(c.textRows.begin(), c.textRows.end(),
                            [&](const auto& r) { return row >= r.first && row < r.second; }))
                continue;
            for (int x = 0; x < picture.Width(); ++x) {
                // Colours are compared, not indexes, because the picture's colour table and the
                // screen's palette may number the same colour differently.
                const platform::RGBQUAD q = picture.ColorTable[picture.Pixel(x, y)];
                if (f.At(c.at.x + x, row) != Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue}) return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(std::any_of(sim.frames.begin(), sim.frames.end(), shows))
        << "no frame shows the " << picture.Width() << " x " << picture.Height()
        << " picture with its top left at (" << c.at.x << ", " << c.at.y << ")";
}

// The rows 400 to 419 left out of the second picture hold the replay question, which is drawn at y
// 400.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureTest,
    ::testing::Values(PictureCase{"the skull on the loss screen",
                                  resources::picture_b1,
                                  resources::picture_b1_size,
                                  Player::Answer::Late,
                                  {220, 136},
                                  {}},
                      PictureCase{"the revolver behind the table and the replay question",
                                  resources::picture_b2,
                                  resources::picture_b2_size,
                                  Player::Answer::Late,
                                  {95, 15},
                                  {{100, 340}, {400, 420}}}),
    ByWhat());

// The start prompt goes as play begins: no picture of the board with the speed
// label, which is drawn after the start press, shows anything on its row.
TEST_F(GameTest, TheStartPromptIsErasedAsPlayBegins) {
    // Level 1 is answered right and level 2 late, so the pictures checked cover a playback, an
    // answer and a second playback.
    player.plan = [](int level) {
        return level < 2 ? Player::Answer::Correct : Player::Answer::Late;
    };
    Play();
    // The rectangle is half open, with to itself outside, so the prompt's search covers rows 400
    // to 419.
    const auto any = [](const platform::SimSystem::Frame& f, Point from, Point to, auto&& is) {
        for (int y = from.y; y < to.y; ++y)
            for (int x = from.x; x < to.x; ++x)
                if (is(f.Index(x, y))) return true;
        return false;
    };
    const facts::Pad& first = facts::PadNumber(1);
    int inPlay = 0;
    for (const auto& f : sim.frames) {
        const bool board = f.Index(first.Centre().x, first.Centre().y) == first.index;
        const bool label =
            any(f, {15, 50}, {150, 70}, [](uint8_t i) { return i == facts::kStaticYellow; });
        if (!board || !label) continue;
        ++inPlay;
        // The palette's colour decides, not the index, because more than one entry may be black.
        ASSERT_FALSE(any(f, {0, facts::kPromptRowY}, {640, facts::kPromptRowY + 20},
                         [&](uint8_t i) { return f.palette[i] != kBlack; }))
            << "the start prompt's row should be black in play; the picture at " << f.us
            << " us shows something there";
    }
    // Guards against passing on nothing: if board and label were never found together, the loop
    // would check no row.
    EXPECT_GT(inPlay, 3) << "pictures of play with the speed label";
}

constexpr auto kLate = Player::Answer::Late;
constexpr auto kWrong = Player::Answer::Wrong;

// The level 11 row plays at speed 3, whose cue delay is 10 ms instead of 250, through ten won
// levels. Only the replay prompt has onBlack false, as the revolver is drawn behind it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ScreenTextTest,
    ::testing::Values(
        TextCase{"the speed menu heading", '1', kLate, "Select Speed:", 264, 100, 20, kWhite, true},
        TextCase{"the slow line", '1', kLate, "1 - slow", 266, 120, 20, kWhite, true},
        TextCase{"the medium line", '1', kLate, "2 - medium", 266, 140, 20, kWhite, true},
        TextCase{"the fast line", '1', kLate, "3 - fast", 266, 160, 20, kWhite, true},
        TextCase{"the start prompt", '1', kLate, "Press mouse button to start", 189, 400, 20,
                 kWhite, true},
        TextCase{"the slow label", '1', kLate, "Speed:SLOW", 15, 50, 18, kYellow, true},
        TextCase{"the medium label", '2', kLate, "Speed:MEDIUM", 15, 50, 18, kYellow, true},
        TextCase{"the fast label", '3', kLate, "Speed:FAST", 15, 50, 18, kYellow, true},
        TextCase{"the level caption", '1', kLate, "Level:1", 510, 50, 18, kWhite, true},
        TextCase{"the two digit caption over the last", '3', kLate, "Level:11", 510, 50, 18, kWhite,
                 true, 11},
        TextCase{"the loss by time", '1', kLate, "Your time is up!", 240, 400, 18, kRed, true},
        TextCase{"the loss by a wrong pad", '1', kWrong, "You pushed the wrong button!", 176, 400,
                 18, kRed, true},
        TextCase{"the replay prompt over the revolver", '1', kLate,
                 "Do you wanna play again ? (Y/N)", 150, 400, 18, kYellow, false}),
    ByWhat());

}  // namespace
