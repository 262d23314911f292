// The message box on the simulated machine: its layout for each icon, the
// text wrapped, the keys and clicks that dismiss it and those that do not, and
// its picture against a reviewed golden image.
#include "framework/dialogs/message_box.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "machine_interface/system/virtual_keys.h"
#include "tests/case_name.h"
#include "tests/golden_file.h"
#include "tests/sim_fixture.h"
#include "tests/support/png_writer.h"

namespace {

using platform::Overlay;
using platform::Point;
using platform::Rect;
using platform::TMessageBox;

// Colours are packed as alpha, red, green, blue from the top byte down. The tests compare whole
// values, so a pixel that isn't fully opaque fails even when its red, green and blue are right.
constexpr uint32_t kNavy = 0xFF000080, kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kFace = 0xFFC0C0C0,
                   kRed = 0xFFFF0000, kYellow = 0xFFFFFF00, kBlue = 0xFF0000FF;

// Takes a screen position and subtracts the overlay's origin to find the pixel in its row-by-row
// array. With an overlay at 200,150 and 240 wide, the point 203,153 is row 3, column 3, index 723.
// The point must lie inside the overlay, as nothing here checks it.
uint32_t PixelAt(const Overlay& o, Point screen) {
    return o.argb[size_t(screen.y - o.y) * size_t(o.width) + size_t(screen.x - o.x)];
}

// Halves round toward zero, so a span from 10 to 85 has its middle at 47.
Point Centre(const Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class MessageBoxTest : public SimTest {
protected:
    MessageBoxTest() {
        sim.OpenDisplay(640, 480);
        sim.onMessageBox = nullptr;
        // Stops a box that no scripted input dismisses: once the simulated clock passes ten
        // seconds the exception ends the wait and fails the test, where it would otherwise loop
        // on. It is a runtime_error, so it can't pass for the logic_error that the test with no
        // input expects.
        sim.onSleep = [this] {
            if (sim.NowMsExact() > 10'000) throw std::runtime_error("box left open");
        };
    }
    // Returns only when the box is gone, so a test must script its keys and clicks before calling
    // this. Tests that compute a layout to aim clicks repeat this text, caption and flags; change
    // them together or the clicks miss.
    void Show(const std::string& text = "YOU MANAGED TO BEAT MORVANE!!!") {
        platform::MessageBox(nullptr, text, "Morvane", 0x1030);
    }
};

struct IconCase {
    const char* name;
    uint32_t flags;
    // Pixels of the icon, from its top left, and the colour each shows.
    std::map<std::pair<int, int>, uint32_t> pixels;
};

void PrintTo(const IconCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageBoxIconTest : public MessageBoxTest, public ::testing::WithParamInterface<IconCase> {};

// Lays out and draws the box directly, with no event loop or scripted input, then checks the
// picture against the rectangles the box reports.
TEST_P(MessageBoxIconTest, ShowsCaptionIconTextAndAFocusedOkCentredOnTheScreen) {
    const IconCase& c = GetParam();
    TMessageBox box({"Unable to open port.", "morvane", c.flags}, {640, 480});
    const Overlay& o = box.Render();
    const Rect b = box.Bounds();
    // Compares doubled centres to avoid halves. A box 241 wide can't be centred exactly on 640:
    // its left is 199 and its right 440, which sum to 639, hence the tolerance of one.
    EXPECT_LE(std::abs(b.left + b.right - 640), 1);
    EXPECT_LE(std::abs(b.top + b.bottom - 480), 1);
    EXPECT_EQ(o.x, b.left);
    EXPECT_EQ(o.width, b.right - b.left);
    ASSERT_TRUE(o.box.has_value());
    EXPECT_EQ(o.box->caption, "morvane");
    EXPECT_EQ(o.box->flags, c.flags);

    // The caption bar along the top, the caption in white on it.
    EXPECT_EQ(PixelAt(o, {b.left + 3, b.top + 3}), kNavy);
    // Together with the pixel before it, this samples opposite ends of the bar, so a bar too short
    // or too shallow fails.
    EXPECT_EQ(PixelAt(o, {b.right - 4, b.top + 20}), kNavy);
    int white = 0;
    // Counts white in an area of 56 by 16 pixels at the start of the caption. A threshold shows
    // that text was drawn without fixing the exact shape of the letters.
    for (int x = b.left + 4; x < b.left + 60; ++x)
        for (int y = b.top + 4; y < b.top + 20; ++y) white += PixelAt(o, {x, y}) == kWhite;
    EXPECT_GT(white, 20) << "no caption text";

    const Rect icon = box.Icon(), text = box.Text(), ok = box.OkButton();
    // An empty pixel map marks the case without an icon. The text then takes the margin of 15 that
    // the icon would have had; with an icon it starts at 15 + 32 + 12 = 59 from the box's left.
    if (c.pixels.empty()) {
        EXPECT_EQ(icon, Rect{});
        EXPECT_EQ(text.left, b.left + 15);
    } else {
        EXPECT_EQ(icon.right - icon.left, 32);
        EXPECT_EQ(icon.left, b.left + 15);
        EXPECT_EQ(text.left, icon.right + 12) << "the text right of the icon";
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(PixelAt(o, {icon.left + at.first, icon.top + at.second}), colour)
                << "icon pixel " << at.first << "," << at.second;
    }
    EXPECT_EQ(box.Lines(), std::vector<std::string>{"Unable to open port."});
    int ink = 0;
    for (int x = text.left; x < text.right; ++x)
        for (int y = text.top; y < text.bottom; ++y) ink += PixelAt(o, {x, y}) == kBlack;
    EXPECT_GT(ink, 40) << "no text";

    // OK below, in the middle, with the default button's black rim and the
    // dotted focus round its label.
    EXPECT_EQ(ok.right - ok.left, 75);
    EXPECT_LE(std::abs(ok.left + ok.right - (b.left + b.right)), 1);
    // The button must clear whichever reaches lower: a one-line text can end above the bottom of
    // the icon beside it.
    EXPECT_GT(ok.top, std::max(text.bottom, icon.bottom));
    EXPECT_EQ(PixelAt(o, {ok.left, Centre(ok).y}), kBlack);
    EXPECT_EQ(PixelAt(o, {Centre(ok).x, ok.bottom - 1}), kBlack);
    // Three pixels down one column, black then face then black, tell a dotted line from a solid
    // one, which would fail at the middle pixel.
    const int dotted = ok.left + 4;
    EXPECT_EQ(PixelAt(o, {dotted, ok.top + 4}), kBlack);
    EXPECT_EQ(PixelAt(o, {dotted, ok.top + 5}), kFace);
    EXPECT_EQ(PixelAt(o, {dotted, ok.top + 6}), kBlack);
}

// Each pixel is an offset inside the 32 by 32 icon, chosen where the colours tell one icon from
// another.
INSTANTIATE_TEST_SUITE_P(
    Flags, MessageBoxIconTest,
    ::testing::Values(
        IconCase{"error", 0x10, {{{5, 15}, kRed}, {{15, 15}, kWhite}, {{1, 15}, kBlack}}},
        IconCase{
            "exclamation", 0x1030, {{{15, 12}, kBlack}, {{8, 24}, kYellow}, {{15, 22}, kBlack}}},
        IconCase{"information", 0x40, {{{15, 8}, kBlue}, {{6, 15}, kWhite}, {{15, 15}, kBlue}}},
        IconCase{"none", 0x0, {}}),
    [](const auto& param) { return std::string(param.param.name); });

// The path is 13 + 60 + 13 = 86 characters with no blank, too wide for one line, so this covers
// both a break between words and a forced break inside one.
TEST_F(MessageBoxTest, WrapsTheTextBetweenWordsWithinItsWidth) {
    const std::string path = "/home/player/" + std::string(60, 'd') + "/hiscores.dat";
    const std::string text =
        "Cannot create file " + path +
        ". Permission denied: the folder refuses new files.\nSecond paragraph.";
    TMessageBox box({text, "morvane", 0x10}, {640, 480});
    const std::vector<std::string>& lines = box.Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Cannot create file");
    EXPECT_EQ(lines.back(), "Second paragraph.");
    std::string joined;
    // Leaves out the last line, which is the second paragraph, because the text it is compared
    // with stops at the newline.
    for (size_t i = 0; i + 1 < lines.size(); ++i) joined += lines[i];
    // Only the breaks between words lose their blank; the path is broken inside.
    std::string unspaced = text.substr(0, text.find('\n'));
    // Blanks go from both sides, so the comparison ignores those dropped at a break but still
    // catches any other character lost, doubled or moved by the wrapping.
    std::erase(unspaced, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, unspaced);
    const Rect t = box.Text();
    EXPECT_LE(t.right - t.left, TMessageBox::kTextWidth);
    // The upper limit alone would also pass if every line broke far too early; this lower one
    // requires the widest line to use more than three quarters of the width.
    EXPECT_GT(t.right - t.left, TMessageBox::kTextWidth * 3 / 4) << "lines filled";
    EXPECT_LE(box.Bounds().right - box.Bounds().left, 640);
}

// Long texts fit the screen: wrapped within its width, a paragraph past six
// lines keeps its first three and its last two with an ellipsis between, and
// the whole past the screen's height is cut in its middle too.
struct FitCase {
    const char* what;
    std::string text;
    Point screen;
    std::vector<std::string> first, last;  // the lines the box starts and ends with
    bool paragraphCut;                     // the ellipsis the fourth line
    std::string before;                    // how the line before `last` ends
};
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.what;
}

class MessageBoxFitTest : public MessageBoxTest, public ::testing::WithParamInterface<FitCase> {};

// Five thousand characters without a blank can only be broken inside the word, and they run far
// past the six lines a paragraph may have.
const std::string kLongHome = "/home/" + std::string(5000, 'h');

std::string Numbered(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += (i > 1 ? "\n" : "") + ("line " + std::to_string(i));
    return text;
}

TEST_P(MessageBoxFitTest, KeepsTheBoxAndItsOkOnTheScreen) {
    const FitCase& c = GetParam();
    TMessageBox box({c.text, "morvane", platform::kMbIconError}, c.screen);
    const Rect b = box.Bounds(), ok = box.OkButton();
    EXPECT_GE(b.left, 0);
    EXPECT_GE(b.top, 0);
    EXPECT_LE(b.right, c.screen.x);
    EXPECT_LE(b.bottom, c.screen.y);
    // The same as top at or below the text's bottom edge: the button may touch the text but not
    // overlap it.
    EXPECT_GT(ok.top, box.Text().bottom - 1);
    EXPECT_LT(ok.bottom, b.bottom);
    const std::vector<std::string>& lines = box.Lines();
    // Must stop the test here when there are too few lines, since the iterator sums below would
    // otherwise run outside the vector.
    ASSERT_GE(lines.size(), c.first.size() + c.last.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(c.first.size())),
              c.first);
    EXPECT_EQ(std::vector<std::string>(lines.end() - long(c.last.size()), lines.end()), c.last);
    // Exactly one ellipsis, even where a cut paragraph is also too tall for the screen: the two
    // cuts must not leave one each.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\x85"), 1) << "one cut";
    if (c.paragraphCut) {
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[3], "\x85");
    }
    EXPECT_LE(box.Text().right, b.right);
    EXPECT_TRUE(lines[lines.size() - c.last.size() - 1].ends_with(c.before));
}

// The first two cases cut inside one paragraph. In the third each paragraph is a single line, so
// only the screen's height forces the cut and the ellipsis has no fixed place.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageBoxFitTest,
    ::testing::Values(FitCase{"a data folder in a home of five thousand characters",
                              "The data folder " + kLongHome +
                                  "/.local/share/morvane can't be made.\nFile name too long.",
                              {640, 480},
                              {"The data folder"},
                              {"File name too long."},
                              true,
                              "/.local/share/morvane can't be made."},
                      FitCase{"the same on a small screen",
                              "The data folder " + kLongHome +
                                  "/.local/share/morvane can't be made.\nFile name too long.",
                              {320, 240},
                              {"The data folder"},
                              {"File name too long."},
                              true,
                              "be made."},
                      FitCase{"a hundred short paragraphs",
                              Numbered(100),
                              {640, 480},
                              {"line 1", "line 2"},
                              {"line 99", "line 100"},
                              false,
                              "line 98"}),
    ByWhat());

struct KeyCase {
    const char* name;
    int vk;
    bool dismisses;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageBoxKeyTest : public MessageBoxTest, public ::testing::WithParamInterface<KeyCase> {};

// The key under test comes at 100 ms and a Return at 300 ms ends the box if that key did nothing.
// Dividing the end time by 100 gives 1 or 3, which tells which of them closed it and leaves room
// for the few milliseconds the loop takes.
TEST_P(MessageBoxKeyTest, EnterSpaceAndEscapeDismissIt) {
    sim.Tap(100, GetParam().vk);
    sim.Tap(300, platform::VK_RETURN);
    Show();
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.NowMsExact() / 100, GetParam().dismisses ? 1u : 3u)
        << "dismissed at " << sim.NowMsExact();
    EXPECT_EQ(sim.overlay, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Keys, MessageBoxKeyTest,
                         ::testing::Values(KeyCase{"Return", platform::VK_RETURN, true},
                                           KeyCase{"Space", platform::VK_SPACE, true},
                                           KeyCase{"Escape", platform::VK_ESCAPE, true},
                                           KeyCase{"Y", 'Y', false},
                                           KeyCase{"Backspace", platform::VK_BACK, false}),
                         [](const auto& param) { return std::string(param.param.name); });

struct ClickCase {
    const char* name;
    // Where the button goes down and where it comes up, from the box.
    std::function<Point(const TMessageBox&)> down, up;
    bool dismisses;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageBoxClickTest : public MessageBoxTest,
                            public ::testing::WithParamInterface<ClickCase> {};

TEST_P(MessageBoxClickTest, OnlyAClickOnOkDismissesIt) {
    // Never shown: a second box with the same contents and screen size, used only to learn where
    // the shown one will put its parts.
    const TMessageBox layout({"YOU MANAGED TO BEAT MORVANE!!!", "Morvane", 0x1030}, {640, 480});
    const ClickCase& c = GetParam();
    // Press and release are separate steps with a move between them, so a case can drag off the
    // button. All of it ends by 160 ms, well before the Return at 300.
    sim.MoveTo(100, c.down(layout));
    sim.KeyDown(110, platform::VK_LBUTTON);
    sim.MoveTo(150, c.up(layout));
    sim.KeyUp(160, platform::VK_LBUTTON);
    sim.Tap(300, platform::VK_RETURN);
    Show();
    EXPECT_EQ(sim.NowMsExact() / 100, c.dismisses ? 1u : 3u) << "dismissed at " << sim.NowMsExact();
}

const auto onOk = [](const TMessageBox& b) { return Centre(b.OkButton()); };
INSTANTIATE_TEST_SUITE_P(
    Clicks, MessageBoxClickTest,
    ::testing::Values(ClickCase{"OnOk", onOk, onOk, true},
                      ClickCase{"OnTheText", [](const TMessageBox& b) { return Centre(b.Text()); },
                                [](const TMessageBox& b) { return Centre(b.Text()); }, false},
                      ClickCase{"OutsideTheBox",
                                [](const TMessageBox&) {
                                    return Point{5, 5};
                                },
                                [](const TMessageBox&) {
                                    return Point{5, 5};
                                },
                                false},
                      ClickCase{"PressedOnOkReleasedOffIt", onOk,
                                [](const TMessageBox& b) {
                                    return Point{b.OkButton().right + 5, b.OkButton().top};
                                },
                                false}),
    [](const auto& param) { return std::string(param.param.name); });

// Drives the box by hand, without its event loop, to catch the state between press and release.
TEST_F(MessageBoxTest, TheOkButtonShowsPressedWhileHeld) {
    TMessageBox box({"YOU MANAGED TO BEAT MORVANE!!!", "Morvane", 0x1030}, {640, 480});
    const Rect ok = box.OkButton();
    const Point inner{ok.left + 2, ok.top + 2};
    EXPECT_EQ(PixelAt(box.Render(), inner), kFace) << "raised: the inner light edge is face grey";
    box.ButtonDown(Centre(ok));
    EXPECT_TRUE(box.Changed());
    EXPECT_EQ(PixelAt(box.Render(), {ok.left + 1, ok.top + 1}), 0xFF808080u);
    // The press alone must not close the box; that waits for the release, which may still happen
    // off the button.
    EXPECT_TRUE(box.IsOpen());
}

TEST_F(MessageBoxTest, ACloseRequestCountsAsOk) {
    sim.CloseRequest(100);
    int windowClosed = 0;
    // Subscribed before the box opens, so that the box is the newer listener while it shows. The
    // count staying 0 proves the request went no further than the box.
    const auto window = platform::Events().CloseRequests.Subscribe([&] { ++windowClosed; });
    Show();
    EXPECT_EQ(sim.NowMsExact() / 100, 1u);
    EXPECT_EQ(windowClosed, 0) << "the request should be the box's";
    // Reaches this subscriber only if the box has given up its own place as the newest listener on
    // closing.
    platform::Events().CloseRequests.EmitNewest();
    EXPECT_EQ(windowClosed, 1) << "the window under it has the requests again";
}

// Before the game's display exists the same box shows in a borderless window
// of its own, centred on the desktop, and the same input dismisses it.
struct PreDisplayCase {
    const char* name;
    // Scripts the dismissal at 100 ms, given the box's place on the desktop.
    std::function<void(platform::SimSystem&, const TMessageBox&)> dismiss;
};

void PrintTo(const PreDisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class PreDisplayBoxTest : public MessageBoxTest,
                          public ::testing::WithParamInterface<PreDisplayCase> {
protected:
    // The base constructor has already opened a display by now, so it is closed again to reach the
    // state before the game has one.
    PreDisplayBoxTest() { sim.CloseDisplay(); }
};

TEST_P(PreDisplayBoxTest, ShowsInAWindowOfItsOwnCentredOnTheDesktopUntilDismissed) {
    const TMessageBox layout({"Can't play demo.avi!", "Pelnorx", 0}, {1920, 1080});
    GetParam().dismiss(sim, layout);
    sim.Tap(300, platform::VK_RETURN);
    platform::MessageBox(nullptr, "Can't play demo.avi!", "Pelnorx", 0);
    EXPECT_EQ(sim.NowMsExact() / 100, 1u) << "dismissed at " << sim.NowMsExact();

    ASSERT_EQ(sim.windows.size(), 1u);
    // The only window made has the id 1, the same id that the close request case below addresses.
    // Its record outlives the window, which is why it can be examined after the box is gone.
    const platform::SimSystem::SimWindow& w = sim.windows.at(1);
    EXPECT_EQ(w.settings.border, platform::WindowBorder::None);
    EXPECT_TRUE(w.destroyed);
    const Rect bounds = layout.Bounds();
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    EXPECT_EQ(w.settings.clientWidth, width);
    EXPECT_EQ(w.settings.clientHeight, height);

    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ(sim.messageBoxes[0].text, "Can't play demo.avi!");
    EXPECT_EQ(sim.messageBoxes[0].caption, "Pelnorx");
    EXPECT_EQ(sim.messageBoxes[0].flags, 0u);
    const Overlay& o = sim.messageBoxes[0].picture;
    // The inner brackets are needed: without them the macro would take the commas inside the
    // braces as separating its arguments.
    EXPECT_EQ((Point{o.x, o.y}), (Point{(1920 - width) / 2, (1080 - height) / 2}));
    // Stops the test on a wrong size before the pixel reads below, which index the array
    // unchecked.
    ASSERT_EQ(o.argb.size(), size_t(width) * size_t(height));
    EXPECT_EQ(PixelAt(o, {o.x + width / 2, o.y + 10}), kNavy) << "our caption bar";
    EXPECT_EQ(PixelAt(o, {o.x + 1, o.y + height - 2}), 0xFF808080u) << "the classic frame";
    EXPECT_EQ(PixelAt(o, Centre(layout.OkButton())), kFace);
}

// A plain test on a parameterised fixture: it runs once, outside the list of dismissals, and so
// must not call GetParam.
TEST_F(PreDisplayBoxTest, AClickIsTakenRelativeToWhereverTheWindowWasPut) {
    sim.windowPlacement = {-300, 150};
    const TMessageBox layout({"Can't play demo.avi!", "Pelnorx", 0}, {1920, 1080});
    const Rect b = layout.Bounds();
    const Point ok = Centre(layout.OkButton());
    // Where OK would be in a centred window: nothing there now.
    sim.Click(100, ok);
    // OK moved by the same offset as the window. The end time tells three outcomes apart: 1 if
    // clicks were still measured from the centred place, 2 if from the real one, 4 if neither
    // click landed.
    sim.Click(200, {ok.x - 300, ok.y + 150});
    sim.Tap(400, platform::VK_RETURN);
    platform::MessageBox(nullptr, "Can't play demo.avi!", "Pelnorx", 0);
    EXPECT_EQ(sim.NowMsExact() / 100, 2u) << "dismissed at " << sim.NowMsExact();
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    EXPECT_EQ((Point{sim.messageBoxes[0].picture.x, sim.messageBoxes[0].picture.y}),
              (Point{b.left - 300, b.top + 150}));
}

INSTANTIATE_TEST_SUITE_P(
    Dismissals, PreDisplayBoxTest,
    ::testing::Values(
        PreDisplayCase{"Return", [](auto& sim, auto&) { sim.Tap(100, platform::VK_RETURN); }},
        PreDisplayCase{"Space", [](auto& sim, auto&) { sim.Tap(100, platform::VK_SPACE); }},
        PreDisplayCase{"Escape", [](auto& sim, auto&) { sim.Tap(100, platform::VK_ESCAPE); }},
        PreDisplayCase{
            "ClickOnOk",
            [](auto& sim, const TMessageBox& b) { sim.Click(100, Centre(b.OkButton())); }},
        PreDisplayCase{"CloseRequestToItsWindow",
                       [](auto& sim, auto&) { sim.CloseRequest(100, 1); }}),
    [](const auto& param) { return std::string(param.param.name); });

// With no input scripted the wait could never end, so the simulation must throw before its clock
// reaches 10 ms, long before the fixture's ten-second guard. The overlay must be gone even though
// an exception ended the box.
TEST_F(MessageBoxTest, WithNothingToDismissItTheSimulatedBoxSaysSoAtOnce) {
    EXPECT_THROW(Show(), std::logic_error);
    EXPECT_LT(sim.NowMsExact(), 10u);
    EXPECT_EQ(sim.overlay, nullptr);
}

// The victory box as the player sees it, compared byte for byte with
// tests/golden/victory_box.png; regenerate after a deliberate change with
//   MORVANE_UPDATE_GOLDEN=1 build/<dir>/tests/morvane_tests
//   --gtest_filter='MessageBoxTest.TheVictory*'
TEST_F(MessageBoxTest, TheVictoryBoxLooksAsItDidWhenReviewed) {
    sim.Tap(100, platform::VK_RETURN);
    Show();
    ASSERT_EQ(sim.messageBoxes.size(), 1u);
    const Overlay& o = sim.messageBoxes[0].picture;
    // A map sorted by colour, so the numbering depends only on which colours occur and not on
    // where they first appear. That keeps the encoded bytes the same from run to run.
    std::map<uint32_t, uint8_t> index;
    for (uint32_t c : o.argb) index.emplace(c, 0);
    // The indexes are single bytes and the palette is filled from them, so more than 256 colours
    // can't be encoded.
    ASSERT_LE(index.size(), 256u);
    platform::Palette palette{};
    uint8_t next = 0;
    // Numbers the colours in ascending order: a picture of black, navy and white would give them
    // 0, 1 and 2. The palette entry keeps red, green and blue and drops the alpha.
    for (auto& [colour, i] : index) {
        i = next;
        palette[next++] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
    }
    std::vector<uint8_t> pixels;
    for (uint32_t c : o.argb) pixels.push_back(index[c]);
    ExpectSameAsGolden("victory_box", testpng::EncodeIndexed(o.width, o.height, pixels, palette));
}

}  // namespace
