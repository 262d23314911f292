// The game's texts drawn into the 8-bit back buffer, compared byte for byte
// with tests/golden/texts.png so that any change in rendering shows up in
// review. After a deliberate change, regenerate it (see tests/golden/README.md):
//   MORVANE_UPDATE_GOLDEN=1 build/<dir>/tests/morvane_tests --gtest_filter='Golden*'
#include <string>

#include "tests/golden_file.h"
#include "tests/graph_fixture.h"
#include "tests/support/png_writer.h"

using namespace platform;

namespace {

constexpr COLORREF kYellow = 0xFFFF, kRed = 0xFF, kPlainWhite = 0xFFFFFF;

class GoldenTest : public GraphTest {
protected:
    void Draw() {
        Graph::TPgraph& p = *g;
        p.SetFill(1, 0, 1);
        p.SetDrawColor(p.PaletteColor(64));
        p.SelectFont(16, 0, 20);
        p.WriteText(264, 100, "Select Speed:");
        p.WriteText(266, 120, "1 - slow");
        p.WriteText(266, 140, "2 - medium");
        p.WriteText(266, 160, "3 - fast");
        p.WriteText(189, 440, "Press mouse button to start");

        p.SelectFont(16, 0, 18);
        p.SetDrawColor(kPlainWhite);
        p.WriteText(510, 50, "Level:12");
        // The caption's eraser, made visible on a solid pad-blue brush.
        p.SetFill(0, p.PaletteColor(45), 1);
        p.WriteText(510, 70, "Level:\xDB\xDB");
        p.SetFill(1, 0, 1);

        p.SetDrawColor(kYellow);
        p.WriteText(240, 200, "HIGHSCORES");
        p.WriteText(240, 220, "---------");
        p.WriteText(210, 240, "1. 12 - Anna (F)");
        p.WriteText(210, 260, "3. 0 - xxx");
        p.WriteText(150, 400, "Do you wanna play again ? (Y/N)");
        p.SetDrawColor(kRed);
        p.WriteText(240, 360, "Your time is up!");

        // Other slots, styles and a turned line, so their rendering is kept too.
        p.SetDrawColor(p.PaletteColor(50));
        p.SelectFont(0x1102, 0, 3);
        p.WriteText(20, 200, "Arial 24");
        p.SelectFont(0x0023, 30, 20);
        p.WriteText(30, 340, "Times at 30");
        p.SelectFont(0x0005, 0, 14);
        p.WriteText(20, 20, "Lucida Console 14");
    }

    std::vector<uint8_t> Png() {
        TDirectDrawSurface& s = Surface();
        std::vector<uint8_t> pixels;
        for (int y = 0; y < s.Height(); ++y)
            pixels.insert(pixels.end(), s.Bits() + y * s.Pitch(),
                          s.Bits() + y * s.Pitch() + s.Width());
        return testpng::EncodeIndexed(s.Width(), s.Height(), pixels,
                                      display->DDraw()->LoadedPalette);
    }
};

TEST_F(GoldenTest, TheGamesTextsLookAsTheyDidWhenReviewed) {
    Draw();
    ExpectSameAsGolden("texts", Png());
}

}  // namespace
