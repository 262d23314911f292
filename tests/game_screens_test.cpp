// The texts of the game's screens, each where it belongs and in its colour:
// some frame of a game shows the text exactly as the drawing device draws it
// alone at that place, in that font.
#include <algorithm>
#include <memory>

#include "framework/app/application.h"
#include "framework/display/dxdraw.h"
#include "graph/Graph.h"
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
    Player::Answer answer;  // at level 1
    const char* text;
    int x, y, height;
    Rgb colour;
    bool onBlack;  // nothing else near it: the rest of its box is black
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.what;
}

class ScreenTextTest : public GameTest, public ::testing::WithParamInterface<TextCase> {
protected:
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
    player.plan = [&](int) { return c.answer; };
    Play();
    const Ink ink = InkOf(c);
    ASSERT_GT(ink.pixels.size(), 20u);
    const bool shown =
        std::any_of(sim.frames.begin(), sim.frames.end(),
                    [&](const platform::SimSystem::Frame& f) { return Shows(f, ink, c); });
    EXPECT_TRUE(shown) << "no frame shows \"" << c.text << "\" at (" << c.x << ", " << c.y << ")";
}

constexpr auto kLate = Player::Answer::Late;
constexpr auto kWrong = Player::Answer::Wrong;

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
        TextCase{"the loss by time", '1', kLate, "Your time is up!", 240, 400, 18, kRed, true},
        TextCase{"the loss by a wrong pad", '1', kWrong, "You pushed the wrong button!", 176, 400,
                 18, kRed, true},
        TextCase{"the replay prompt over the revolver", '1', kLate,
                 "Do you wanna play again ? (Y/N)", 150, 400, 18, kYellow, false}),
    ByWhat());

}  // namespace
