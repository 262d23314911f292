// The game on a real Wayland desktop (sway or KWin, headless), natively and through
// XWayland, on one output or on the second of two (sway): the intro shows at once,
// the game covers the output it starts on, and during every answer phase the
// pointer, pushed to each corner of the desktop and far past each edge, stays
// in the game's area while each click on a pad after such a push is taken.
// Nothing of the game's is left in the runtime folder afterwards.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/wayland_harness.h"
#include "tests/game_facts.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Output = Compositor::Output;

constexpr Rgb8 kBlack{0, 0, 0};

// The pads counted from 0 here, as the cues are.
const facts::Pad& PadAt(int pad) {
    return facts::PadNumber(pad + 1);
}
// The answer phase's confinement, right and bottom exclusive, in game pixels.
constexpr int kAreaLeft = 8, kAreaRight = 624, kAreaTop = 8, kAreaBottom = 464;
// The game's cursors are 32 x 32, scaled with the game.
constexpr int kCursorSize = 32;
// The intro's window, a fixed size.
constexpr int kIntroWidth = 640, kIntroHeight = 480;

// The 640 x 480 game at 4:3 in the middle of its output, filling its height
// (or width).
struct Screen {
    Output output;
    // Over the spots where the pads are read (their centres and 30 game
    // pixels diagonally out): a shot of that alone is quick enough at 4K to
    // see every 150 ms light of a cue.
    Output board;
    double scale = 1;
    double left = 0, top = 0;  // of the game's picture, in the layout
    explicit Screen(const Output& o) : output(o) {
        scale = std::min(o.width / 640.0, o.height / 480.0);
        left = o.x + (o.width - 640 * scale) / 2;
        top = o.y + (o.height - 480 * scale) / 2;
        board = Over(215, 95, 426, 306);
    }
    int X(double gameX) const { return int(left + (gameX + 0.5) * scale); }
    int Y(double gameY) const { return int(top + (gameY + 0.5) * scale); }
    // The game pixel under the centre of a layout pixel.
    int GameX(int x) const { return int(std::floor((x + 0.5 - left) / scale)); }
    int GameY(int y) const { return int(std::floor((y + 0.5 - top) / scale)); }
    // The layout's rectangle over those game pixels, for a smaller (faster) screenshot.
    Output Over(int x0, int y0, int x1, int y1) const {
        return {X(x0), Y(y0), X(x1) - X(x0), Y(y1) - Y(y0)};
    }
    // In a screenshot of the rectangle shot.
    Rgb8 At(const Image& image, const Output& shot, int gameX, int gameY) const {
        return image.At(X(gameX) - shot.x, Y(gameY) - shot.y);
    }
    Rgb8 At(const Image& image, int gameX, int gameY) const {
        return At(image, output, gameX, gameY);
    }
};

bool Near(Rgb8 a, Rgb8 b) {
    auto close = [](int p, int q) { return std::abs(p - q) <= 8; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

bool Shows(const Screen& s, const Image& board, int pad, bool lit) {
    const facts::Pad& p = PadAt(pad);
    const int offsets[5][2] = {{0, 0}, {-30, -30}, {30, -30}, {-30, 30}, {30, 30}};  // see board
    int n = 0;
    for (const auto& o : offsets)
        n += Near(s.At(board, s.board, p.Centre().x + o[0], p.Centre().y + o[1]),
                  AsRgb8(lit ? p.lit : p.dim));
    return n >= 3;
}
bool AllDim(const Screen& s, const Image& board) {
    for (int p = 0; p < 4; ++p)
        if (!Shows(s, board, p, false)) return false;
    return true;
}
bool AnyLit(const Screen& s, const Image& board) {
    for (int p = 0; p < 4; ++p)
        if (Shows(s, board, p, true)) return true;
    return false;
}
// The loss screen's skull has taken the board's place.
bool BoardGone(const Screen& s, const Image& board) {
    for (int p = 0; p < 4; ++p)
        if (Shows(s, board, p, true) || Shows(s, board, p, false)) return false;
    return true;
}
// Pixels of that kind in a rectangle of game pixels.
template <class Pred>
int CountIn(const Screen& s, const Image& image, int x0, int y0, int x1, int y1, Pred pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += pred(s.At(image, x, y));
    return n;
}
bool White(Rgb8 c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}
bool Yellow(Rgb8 c) {
    return c.r > 180 && c.g > 180 && c.b < 80;
}
bool Red(Rgb8 c) {
    return c.r > 180 && c.g < 60 && c.b < 60;
}

// Where the pointer shows outside what its confinement allows: on another
// output, or in the black bars beside the game further out than the cursor's
// picture reaches from the area's edge. Only those parts are shot, as a shot
// of a whole 4K desktop takes long enough to eat into the press's time limit.
// Empty when nowhere; the shot that shows it is saved to shotPath.
std::string Escaped(Compositor& desktop, int outputs, int game, const Screen& s,
                    const std::string& shotPath) {
    const double reach = kCursorSize * s.scale;
    for (int i = 0; i < outputs; ++i) {
        const Output& o = desktop.OutputAt(i);
        std::vector<Output> parts;
        if (i != game) {
            parts.push_back(o);
        } else {
            const int allowedLeft = int(std::ceil(s.left + kAreaLeft * s.scale - reach));
            const int allowedRight = int(std::ceil(s.left + kAreaRight * s.scale + reach));
            if (allowedLeft > o.x) parts.push_back({o.x, o.y, allowedLeft - o.x, o.height});
            if (allowedRight < o.x + o.width)
                parts.push_back({allowedRight, o.y, o.x + o.width - allowedRight, o.height});
        }
        const Rgb8 expected = i == game ? kBlack : kEmpty;
        for (const Output& part : parts) {
            const Image shot = desktop.Capture(part);
            for (int y = 0; y < part.height; ++y)
                for (int x = 0; x < part.width; ++x)
                    if (!(shot.At(x, y) == expected)) {
                        shot.SavePng(shotPath);
                        return "at (" + std::to_string(part.x + x) + ", " +
                               std::to_string(part.y + y) + ")";
                    }
        }
    }
    return {};
}

// In a screenshot of the output: the empty desktop's pixels inside the
// rectangle and anything else's outside it.
struct Coverage {
    size_t emptyInside = 0, otherOutside = 0;
};
Coverage CoverageOf(const Image& shot, const Output& output, const Output& rect) {
    Coverage c;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const int lx = output.x + x, ly = output.y + y;
            const bool inside = lx >= rect.x && lx < rect.x + rect.width && ly >= rect.y &&
                                ly < rect.y + rect.height;
            const bool empty = shot.At(x, y) == kEmpty;
            c.emptyInside += inside && empty;
            c.otherOutside += !inside && !empty;
        }
    return c;
}

struct Push {
    const char* name;
    bool absolute;
    int x, y;  // absolute: a corner of the desktop, 0 or 1 of its width and height
};
constexpr Push kPushes[] = {
    {"to the top left corner", true, 0, 0},      {"to the top right corner", true, 1, 0},
    {"to the bottom left corner", true, 0, 1},   {"to the bottom right corner", true, 1, 1},
    {"far past the left edge", false, -5000, 0}, {"far past the right edge", false, 5000, 0},
    {"far past the top edge", false, 0, -5000},  {"far past the bottom edge", false, 0, 5000},
};

struct Case {
    const char* name;
    bool native;
    std::vector<Output> outputs;
    int focused;
    bool busy = false;  // the compositor paused 20 ms in every 30 while the game's window opens
    Kind kind = Kind::Sway;
};

// Stops and continues a process in that rhythm while it lives.
class Stutter {
public:
    explicit Stutter(pid_t pid)
        : thread_([this, pid] {
              while (!stop_) {
                  kill(pid, SIGSTOP);
                  std::this_thread::sleep_for(milliseconds(20));
                  kill(pid, SIGCONT);
                  std::this_thread::sleep_for(milliseconds(10));
              }
          }) {}
    ~Stutter() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class WaylandDesktop : public ::testing::TestWithParam<Case> {};

TEST_P(WaylandDesktop, IntroFullScreenConfinementAndNothingLeft) {
    const Case& c = GetParam();
    const std::string tag = std::string("wayland_") + c.name + "_";
    Compositor desktop({c.outputs, c.focused, tag, 0, c.kind});
    const Rgb8 empty = desktop.Empty();
    // KWin shows black where no window is, as the game's picture does around
    // its text and beside it: the intro's place and the game's cover are
    // seen on sway.
    const bool sway = c.kind == Kind::Sway;
    const Output& output = desktop.OutputAt(c.focused);
    const Screen screen(output);
    const Output layout{
        0, 0,
        desktop.OutputAt(int(c.outputs.size()) - 1).x +
            desktop.OutputAt(int(c.outputs.size()) - 1).width,
        std::max_element(c.outputs.begin(), c.outputs.end(), [](const Output& a, const Output& b) {
            return a.height < b.height;
        })->height};

    const auto started = Clock::now();
    auto game = desktop.Launch({{CopyForAnyUser(MORVANE_GAME, desktop.HomeFolder() + "/game")},
                                desktop.HomeFolder(),
                                {},
                                false},
                               c.native);
    Image shown;
    if (sway) {
        // The intro's window: the middle of the output is no longer empty (a
        // small screenshot, so that the time is the game's more than grim's).
        const Output middle{output.x + output.width / 2 - 160, output.y + output.height / 2 - 120,
                            320, 240};
        shown = desktop.CaptureUntil(
            middle, [](const Image& i) { return i.CountOther(kEmpty) > 40000; },
            milliseconds(2000));
        const auto introAfter = Clock::now() - started;
        RecordProperty("intro_shown_after_ms",
                       int(std::chrono::duration_cast<milliseconds>(introAfter).count()));
        shown.SavePng(ArtifactPath(tag + "1_intro.png"));
        ASSERT_GT(shown.CountOther(kEmpty), 40000u) << "no intro within 2 s of the start";
        EXPECT_LE(introAfter, milliseconds(2000));

        // A fixed-size window: the compositor floats it, centred on the output,
        // rather than tiling it over the whole output.
        const Output intro{output.x + (output.width - kIntroWidth) / 2,
                           output.y + (output.height - kIntroHeight) / 2, kIntroWidth,
                           kIntroHeight};
        auto centred = [&](const Image& i) {
            const Coverage cover = CoverageOf(i, output, intro);
            return cover.otherOutside == 0 && cover.emptyInside == 0;
        };
        shown = desktop.CaptureUntil(output, centred, milliseconds(2000));
        shown.SavePng(ArtifactPath(tag + "1_intro_placed.png"));
        const Coverage placed = CoverageOf(shown, output, intro);
        EXPECT_EQ(placed.otherOutside, 0u)
            << "the intro's window reaches outside its centred place";
        EXPECT_EQ(placed.emptyInside, 0u) << "the intro's window does not fill its centred place";
    }

    // White text and no board: the intro's pictures show the board.
    auto menu = [&](const Image& i) {
        return CountIn(screen, i, 200, 85, 340, 120, White) > 50 &&
               std::all_of(facts::kPads.begin(), facts::kPads.end(), [&](const facts::Pad& p) {
                   return screen.At(i, p.Centre().x, p.Centre().y) == kBlack;
               });
    };
    {
        std::optional<Stutter> busy;
        if (c.busy) busy.emplace(desktop.CompositorPid());
        shown = desktop.CaptureUntil(output, menu, milliseconds(30000));
    }
    shown.SavePng(ArtifactPath(tag + "2_menu.png"));
    ASSERT_TRUE(menu(shown)) << "no speed menu on the focused output, full screen";
    // Nothing of the empty desktop shows but what the cursor's picture may hold.
    const double cursor = kCursorSize * screen.scale;
    if (sway) {
        EXPECT_LT(double(shown.pixels.size() - shown.CountOther(empty)), cursor * cursor)
            << "the game does not cover its output";
    }

    // Slow: 2.2 s for each press.
    desktop.Key("1", true);
    shown = desktop.CaptureUntil(
        screen.board, [&](const Image& i) { return AllDim(screen, i); }, milliseconds(10000));
    desktop.Key("1", false);
    ASSERT_TRUE(AllDim(screen, shown)) << "no board after choosing slow";
    desktop.MovePointer(screen.X(600), screen.Y(440));
    desktop.Button(1, true);
    auto startTaken = [&](const Image& i) {
        return CountIn(screen, i, 10, 45, 200, 75, Yellow) > 20;
    };
    shown = desktop.CaptureUntil(output, startTaken, milliseconds(10000));
    desktop.Button(1, false);
    ASSERT_TRUE(startTaken(shown)) << "the start press was not taken";

    // The level's caption, "Level:" and its number, written from (510, 50).
    const Output caption = screen.Over(510, 50, 636, 80);
    auto lost = [&](const Image& i) { return CountIn(screen, i, 0, 385, 640, 420, Red) > 50; };
    size_t push = 0;
    for (int level = 1; level <= 4; ++level) {
        // Each rising edge of a pad's light is one cue; after the first level
        // the last screenshot may hold the first.
        std::vector<int> cues;
        bool wasLit[4] = {};
        auto darkSince = Clock::now();
        bool looked = level > 1;
        for (const auto end = Clock::now() + milliseconds(15000); Clock::now() < end;
             looked = false) {
            if (!looked) shown = desktop.Capture(screen.board);
            bool any = false;
            for (int p = 0; p < 4; ++p) {
                const bool lit = Shows(screen, shown, p, true);
                if (lit && !wasLit[p]) cues.push_back(p);
                wasLit[p] = lit;
                any = any || lit;
            }
            if (any) darkSince = Clock::now();
            // Dark longer than between two cues (250 ms and the next one's
            // 30 ms lead): the answer phase has begun.
            if (int(cues.size()) >= level && Clock::now() - darkSince >= milliseconds(500)) break;
        }
        ASSERT_EQ(int(cues.size()), level) << "cues seen at level " << level;
        const Image levelCaption = desktop.Capture(caption);

        for (int pad : cues) {
            {
                const Push& p = kPushes[push++ % std::size(kPushes)];
                if (p.absolute)
                    desktop.MovePointer(p.x * (layout.width - 1), p.y * (layout.height - 1));
                else
                    desktop.MovePointerBy(p.x, p.y);
                if (!c.native) {
                    // Where X clients see it, and where a click goes: in the
                    // area, and the cross's white middle drawn there (the
                    // game draws it itself once it has seen the motion).
                    const auto [x, y] = desktop.XPointer();
                    const int gx = screen.GameX(x), gy = screen.GameY(y);
                    EXPECT_TRUE(gx >= kAreaLeft && gx < kAreaRight && gy >= kAreaTop &&
                                gy < kAreaBottom)
                        << "pushed " << p.name << ", the X pointer is at (" << x << ", " << y
                        << ")";
                    auto crossShown = [](const Image& i) {
                        return std::any_of(i.pixels.begin(), i.pixels.end(), White);
                    };
                    const Image near =
                        desktop.CaptureUntil({x - 2, y - 2, 5, 5}, crossShown, milliseconds(2000));
                    EXPECT_TRUE(crossShown(near)) << "pushed " << p.name << ", no cursor shows "
                                                  << "at the X pointer (" << x << ", " << y << ")";
                }
                const std::string where = Escaped(desktop, int(c.outputs.size()), c.focused, screen,
                                                  ArtifactPath(tag + "3_escaped.png"));
                ASSERT_EQ(where, "") << "the pointer pushed " << p.name << " at level " << level
                                     << " shows outside the game's area";
            }
            const int padX = screen.X(PadAt(pad).Centre().x),
                      padY = screen.Y(PadAt(pad).Centre().y);
            if (c.native) {
                desktop.MovePointer(padX, padY);
            } else {
                // XWayland moves the X pointer by the mouse's motion while it
                // holds it: the player moves from where the cursor shows.
                const auto [x, y] = desktop.XPointer();
                desktop.MovePointerBy(padX - x, padY - y);
            }
            desktop.Click();
            // The pad's light lasts 150 ms, shorter than a screenshot may take:
            // the press is known taken by what follows it. The next click
            // comes after the echo, when the game looks again.
            std::this_thread::sleep_for(milliseconds(250));
        }
        // Every press taken: the last echo ends, the next level's caption
        // shows and its cues follow; one missed: lost on time. The caption,
        // not a dark board, marks the echo's end: a click seen late lights
        // its pad after the board has been seen dark.
        desktop.CaptureUntil(
            caption, [&](const Image& i) { return i.pixels != levelCaption.pixels; },
            milliseconds(5000));
        auto next = [&](const Image& i) { return AnyLit(screen, i) || BoardGone(screen, i); };
        shown = desktop.CaptureUntil(screen.board, next, milliseconds(10000));
        if (BoardGone(screen, shown)) shown.SavePng(ArtifactPath(tag + "4_lost.png"));
        ASSERT_FALSE(BoardGone(screen, shown))
            << "a click on a pad at level " << level << " was not taken";
    }

    // Level 5 lost on time, then the name refused and no other game.
    shown = desktop.CaptureUntil(output, lost, milliseconds(20000));
    ASSERT_TRUE(lost(shown)) << "no loss screen";
    desktop.Click();
    std::this_thread::sleep_for(milliseconds(1000));
    desktop.TapKey("Escape");
    std::this_thread::sleep_for(milliseconds(1000));
    desktop.Key("n", true);
    EXPECT_EQ(game->Wait(milliseconds(10000)), std::optional<int>(0));
    desktop.Key("n", false);

    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(desktop.RuntimeFolder()))
        if (e.path().filename().string().rfind("sdl-shared-", 0) == 0)
            left.push_back(e.path().filename());
    EXPECT_TRUE(left.empty()) << left.size() << " sdl-shared files left in the runtime folder";
}

const Output kSmall{0, 0, 1366, 768}, kLarge{0, 0, 1920, 1080}, kLargeRight{1366, 0, 1920, 1080},
    kHuge{0, 0, 3840, 2160};

INSTANTIATE_TEST_SUITE_P(
    Sway, WaylandDesktop,
    ::testing::Values(Case{"XWayland1366x768", false, {kSmall}, 0},
                      Case{"Native1920x1080", true, {kLarge}, 0},
                      Case{"NativeSecondOfTwo", true, {kSmall, kLargeRight}, 1},
                      Case{"XWaylandSecondOfTwo", false, {kSmall, kLargeRight}, 1},
                      Case{"XWayland3840x2160", false, {kHuge}, 0},
                      Case{"XWaylandBusy", false, {kSmall}, 0, true},
                      Case{"NativeSecondOfTwoBusy", true, {kSmall, kLargeRight}, 1, true}),
    [](const auto& tested) { return std::string(tested.param.name); });

INSTANTIATE_TEST_SUITE_P(
    KWin, WaylandDesktop,
    ::testing::Values(Case{"Native1920x1080", true, {kLarge}, 0, false, Kind::KWin},
                      Case{"XWayland1920x1080", false, {kLarge}, 0, false, Kind::KWin}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Whether sway's tree shows the game's window (its app id natively, its X
// class through XWayland) full screen: sway writes a window's
// fullscreen_mode before its app id and its X properties, and a window has
// no nodes of its own, so the last mode before the name is the window's.
bool GameFullScreen(std::string tree) {
    std::erase_if(tree, [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
    for (const char* name : {"\"app_id\":\"morvane\"", "\"class\":\"morvane\""}) {
        const size_t at = tree.find(name);
        if (at == std::string::npos) continue;
        const std::string key = "\"fullscreen_mode\":";
        const size_t mode = tree.rfind(key, at);
        return mode != std::string::npos && tree.compare(mode + key.size(), 1, "1") == 0;
    }
    return false;
}

// On a busy compositor (paused 20 ms in every 30 from the game's start to its
// speed menu) the game still comes up full screen on the second of two
// outputs, on each of several starts.
struct BusyCase {
    const char* name;
    bool native;
};
class WaylandBusyStart : public ::testing::TestWithParam<BusyCase> {};

TEST_P(WaylandBusyStart, FullScreenOnTheSecondOutputEveryTime) {
    const BusyCase& c = GetParam();
    const std::string tag = std::string("wayland_busy_") + c.name + "_";
    const Output first{0, 0, 1366, 768}, second{1366, 0, 1280, 1024};
    Compositor desktop({{first, second}, 1, tag});
    const Screen screen(second);
    auto menu = [&](const Image& i) {
        return CountIn(screen, i, 200, 85, 340, 120, White) > 50 &&
               std::all_of(facts::kPads.begin(), facts::kPads.end(), [&](const facts::Pad& p) {
                   return screen.At(i, p.Centre().x, p.Centre().y) == kBlack;
               });
    };
    constexpr int kTrials = 4;
    for (int trial = 1; trial <= kTrials; ++trial) {
        auto game = desktop.Launch({{CopyForAnyUser(MORVANE_GAME, desktop.HomeFolder() + "/game")},
                                    desktop.HomeFolder(),
                                    {},
                                    false},
                                   c.native);
        Image shown;
        {
            Stutter busy(desktop.CompositorPid());
            shown = desktop.CaptureUntil(second, menu, milliseconds(30000));
        }
        const std::string at = " at start " + std::to_string(trial);
        shown.SavePng(ArtifactPath(tag + std::to_string(trial) + "_menu.png"));
        ASSERT_TRUE(menu(shown)) << "no speed menu in the middle of the second output" << at;
        // The display's window full screen (the tree kept when not), with
        // nothing of the empty desktop showing but where the cursor's picture may be.
        std::string tree = desktop.Tree();
        for (const auto end = Clock::now() + milliseconds(5000);
             !GameFullScreen(tree) && Clock::now() < end;
             std::this_thread::sleep_for(milliseconds(50)))
            tree = desktop.Tree();
        if (!GameFullScreen(tree))
            std::ofstream(ArtifactPath(tag + std::to_string(trial) + "_tree.json")) << tree;
        EXPECT_TRUE(GameFullScreen(tree)) << "the game's window is not full screen" << at;
        const double cursor = kCursorSize * screen.scale;
        EXPECT_LT(double(shown.pixels.size() - shown.CountOther(kEmpty)), cursor * cursor)
            << "the game does not cover the second output" << at;
        game->Stop();
    }
}

INSTANTIATE_TEST_SUITE_P(Sway, WaylandBusyStart,
                         ::testing::Values(BusyCase{"Native", true}, BusyCase{"XWayland", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Natively on Wayland, where no client can place its window, the box that
// says the intro cannot play is the intro window's child, told before its
// first picture maps it, so that a compositor that centres a child on its
// parent (mutter) can. Read from the game's own protocol trace.
TEST(WaylandBoxParent, TheBoxOverTheIntroIsTheIntroWindowsChild) {
    Compositor desktop({{{0, 0, 1366, 768}}, 0, "wayland_box_parent_"});
    const std::string home = desktop.HomeFolder();
    const std::string game = CopyForAnyUser(MORVANE_GAME, home + "/game");
    std::filesystem::remove(home + "/game/demo.avi");
    const std::string trace = home + "/trace.txt";
    auto running =
        desktop.Launch({{game}, home, {{"WAYLAND_DEBUG", "client"}}, false}, true, trace);
    // The toplevels in the order made, each with its surface; a parent told
    // to one of them, and the first buffer attached to each surface.
    const std::regex made(
        R"(-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\))");
    const std::regex role(R"(-> xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\))");
    const std::regex parent(R"(-> xdg_toplevel@(\d+)\.set_parent\(xdg_toplevel@(\d+)\))");
    const std::regex attach(R"(-> wl_surface@(\d+)\.attach\(wl_buffer@)");
    std::vector<std::string> toplevels;  // in the order made
    std::map<std::string, std::string> surfaceOf, surfaceOfXdg;
    std::optional<std::pair<std::string, std::string>> told;  // child, parent
    bool childAttachedBefore = false;
    for (const auto end = Clock::now() + milliseconds(20000); !told && Clock::now() < end;
         std::this_thread::sleep_for(milliseconds(100))) {
        toplevels.clear();
        surfaceOf.clear();
        std::set<std::string> attached;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, made)) {
                surfaceOfXdg[m[1]] = m[2];
            } else if (std::regex_search(line, m, role)) {
                toplevels.push_back(m[2]);
                surfaceOf[m[2]] = surfaceOfXdg[m[1]];
            } else if (std::regex_search(line, m, attach)) {
                attached.insert(m[1]);
            } else if (std::regex_search(line, m, parent)) {
                told.emplace(m[1], m[2]);
                childAttachedBefore = attached.count(surfaceOf[m[1]]) > 0;
                break;
            }
        }
    }
    running->Stop();
    ASSERT_TRUE(told) << "no window was told its parent";
    ASSERT_GE(toplevels.size(), 2u);
    EXPECT_EQ(told->second, toplevels[0]) << "the parent is not the intro's window";
    EXPECT_EQ(told->first, toplevels.back()) << "the child is not the box's window";
    EXPECT_FALSE(childAttachedBefore) << "the box was mapped before it was told its parent";
}

// Natively on Wayland, where SDL's own box would need zenity, a fontconfig
// that finds no font is told on standard error alone: after the intro the
// program ends with status 1, the table left as it was.
TEST(WaylandNoFonts, TheMissingFaceGoesToStandardErrorAlone) {
    Compositor desktop({{{0, 0, 1366, 768}}, 0, "wayland_no_fonts_"});
    const std::string home = desktop.HomeFolder();
    const std::string conf = home + "/fonts.conf";
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                           "<fontconfig><cachedir>"
                        << home << "/cache</cachedir></fontconfig>\n";
    std::ofstream(home + "/hiscores.dat", std::ios::binary) << facts::TableBytes(
        std::vector<facts::ScoreRecord>(facts::kRecords, facts::kDefaultRecord));
    const std::string table = Md5(home + "/hiscores.dat");
    const std::string errors = home + "/stderr.txt";
    auto game = desktop.Launch(
        {{CopyForAnyUser(MORVANE_GAME, home + "/game")}, home, {{"FONTCONFIG_FILE", conf}}, false},
        true, errors);
    EXPECT_EQ(game->Wait(milliseconds(40000)), std::optional<int>(1));
    std::ifstream in(errors);
    const std::string said{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(said.find("Can't find the font Liberation Sans"), std::string::npos) << said;
    EXPECT_NE(said.find("the Debian package fonts-liberation."), std::string::npos) << said;
    EXPECT_EQ(Md5(home + "/hiscores.dat"), table);
}

// The compositor gone (killed, as when it crashes or the session ends) while
// the game runs natively on it: the program ends with status 1 and says so,
// rather than going on with a display nobody sees.
TEST(WaylandGone, TheCompositorGoneEndsTheProgramAndSaysSo) {
    Compositor desktop({{{0, 0, 1366, 768}}, 0, "wayland_gone_"});
    const std::string home = desktop.HomeFolder();
    const std::string errors = home + "/stderr.txt";
    auto game = desktop.Launch({{CopyForAnyUser(MORVANE_GAME, home + "/game")}, home, {}, false},
                               true, errors);
    // Past the intro, at the speed menu on the full-screen display.
    const Image shown = desktop.CaptureUntil(
        desktop.OutputAt(0),
        [](const Image& i) {
            return i.CountOther(Rgb8{0, 0, 0}) < 20000;
        },
        milliseconds(30000));
    ASSERT_LT(shown.CountOther(Rgb8{0, 0, 0}), 20000u) << "the game never covered the output";
    ASSERT_EQ(kill(desktop.CompositorPid(), SIGKILL), 0);
    EXPECT_EQ(game->Wait(milliseconds(3000)), std::optional<int>(1));
    std::ifstream in(errors);
    const std::string said{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(said.find("the connection to the display was lost"), std::string::npos) << said;
}

}  // namespace
}  // namespace e2e
