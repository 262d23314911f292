// The real machine on a real X server, driven through the probe program and
// checked the way a player would see and feel it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "e2e/harness.h"
#include "e2e/probe_pattern.h"

namespace e2e {
namespace {

struct Screen {
    int width, height;
    bool windowManager;
    // Where the 640 x 480 game lands on it: whole-number scales only for the
    // tests that compare whole screens.
    int offsetX, offsetY, boxW, boxH;
    // Sharp-bilinear: the whole multiple the frame is taken to before the
    // smooth step to the box.
    int prescale = 0;
    int Scale() const { return boxW / 640; }
};

std::string Name(const Screen& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) +
           (s.windowManager ? "_openbox" : "_bare");
}
void PrintTo(const Screen& s, std::ostream* os) {
    *os << Name(s);
}

class SdlSystemOnX : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        const Screen& s = GetParam();
        server_ = std::make_unique<XServer>(XServer::Options{s.width, s.height, s.windowManager});
        probe_ = server_->Launch({{MORVANE_SDL_PROBE}, {}, {}, true});
        ASSERT_EQ(Read(), "ready");
        const std::string opened = Command("open 640 480");
        ASSERT_EQ(opened.rfind("ok 640 480", 0), 0u) << opened;
        std::cout << "display: " << opened << "\n";
        const auto window = server_->WaitForWindow(probe_->Pid(), milliseconds(5000));
        ASSERT_TRUE(window);
        window_ = *window;
    }

    std::string Read(milliseconds timeout = milliseconds(5000)) {
        auto line = probe_->ReadLine(timeout);
        return line ? *line : "<no answer>";
    }
    std::string Command(const std::string& c) {
        probe_->WriteLine(c);
        return Read();
    }
    std::vector<std::string> Events() {
        probe_->WriteLine("events");
        std::vector<std::string> out;
        for (std::string l = Read(); l != "end" && l != "<no answer>"; l = Read()) {
            out.push_back(l);
        }
        return out;
    }
    // Polls events until all of want were seen, in order; returns everything seen.
    std::vector<std::string> EventsUntil(const std::vector<std::string>& want) {
        std::vector<std::string> seen;
        const auto end = std::chrono::steady_clock::now() + milliseconds(3000);
        while (std::chrono::steady_clock::now() < end) {
            for (auto& e : Events()) seen.push_back(e);
            std::vector<std::string> keys;
            std::copy_if(seen.begin(), seen.end(), std::back_inserter(keys),
                         [&](const std::string& e) {
                             return std::find(want.begin(), want.end(), e) != want.end();
                         });
            if (keys == want) break;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return seen;
    }
    static std::vector<std::string> Only(const std::vector<std::string>& events,
                                         const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        }
        return out;
    }

    static std::vector<std::string> KeyEvents(const std::vector<std::string>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.rfind("down", 0) == 0 || e.rfind("up", 0) == 0) out.push_back(e);
        }
        return out;
    }

    // The screen pixel nearest the centre of game pixel (x, y).
    std::pair<int, int> OnScreen(int x, int y) const {
        const Screen& s = GetParam();
        return {s.offsetX + (2 * x + 1) * s.boxW / (2 * 640),
                s.offsetY + (2 * y + 1) * s.boxH / (2 * 480)};
    }
    // The game pixel a screen pixel shows (the one under its centre).
    std::pair<int, int> GamePixelAt(std::pair<int, int> screen) const {
        const Screen& s = GetParam();
        const auto axis = [](int v, int offset, int size, int logical) {
            const int n = 2 * (v - offset) + 1;
            return n < 0 ? -1 : n * logical / (2 * size);
        };
        return {axis(screen.first, s.offsetX, s.boxW, 640),
                axis(screen.second, s.offsetY, s.boxH, 480)};
    }
    // The pointer under X input while the program reads nothing at all.
    void ExpectHeldWithoutLooking() {
        const auto settle = [&] {
            server_->Sync();
            std::this_thread::sleep_for(milliseconds(30));
            return GamePixelAt(server_->PointerPosition());
        };
        server_->MovePointer(0, 0);
        EXPECT_EQ(settle(), (std::pair{8, 8})) << "absolute motion to the top left";
        const Screen& s = GetParam();
        server_->MovePointer(s.width - 1, s.height - 1);
        EXPECT_EQ(settle(), (std::pair{623, 463})) << "absolute motion to the bottom right";
        const auto [mx, my] = OnScreen(300, 200);
        server_->MovePointer(mx, my);
        EXPECT_EQ(settle(), (std::pair{300, 200})) << "inside, the pointer goes where it is moved";
        server_->MovePointerBy(-5000, 0);
        EXPECT_EQ(settle(), (std::pair{8, 200})) << "relative motion to the left";
        server_->MovePointerBy(0, 5000);
        EXPECT_EQ(settle(), (std::pair{8, 463})) << "relative motion down";
        server_->MovePointerBy(5000, -5000);
        EXPECT_EQ(settle(), (std::pair{623, 8})) << "relative motion up and right";
    }

    // The whole screen as it should look with the pattern in that palette.
    Image Expected(bool secondPalette) const {
        const Screen& s = GetParam();
        const auto pattern = ProbePattern();
        const auto palette = ProbePalette(secondPalette);
        Image image{s.width, s.height, std::vector<Rgb8>(size_t(s.width) * s.height)};
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const int gx = (x - s.offsetX) / s.Scale(), gy = (y - s.offsetY) / s.Scale();
                if (x < s.offsetX || y < s.offsetY || gx >= kProbeWidth || gy >= kProbeHeight) {
                    continue;  // the black bars
                }
                const ProbeColour c = palette[pattern[size_t(gy) * kProbeWidth + gx]];
                image.pixels[size_t(y) * s.width + x] = {c.r, c.g, c.b};
            }
        }
        return image;
    }
    static size_t Differences(const Image& a, const Image& b) {
        size_t n = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
        return n;
    }
    std::string Shot(const std::string& what) const {
        return ArtifactPath("sdl_" + what + "_" + Name(GetParam()) + ".png");
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<Process> probe_;
    unsigned long window_ = 0;
};

TEST_P(SdlSystemOnX, ShowsTheFrameScaledAndCentredAndRecoloursItWithoutRedraw) {
    const auto geometry = server_->WindowGeometry(window_);
    EXPECT_EQ(geometry.x, 0);
    EXPECT_EQ(geometry.y, 0);
    EXPECT_EQ(geometry.width, GetParam().width);
    EXPECT_EQ(geometry.height, GetParam().height);

    ASSERT_EQ(Command("present"), "ok");
    const Image first = Expected(false);
    Image shown = server_->CaptureUntil([&](const Image& i) { return Differences(i, first) == 0; },
                                        milliseconds(3000));
    shown.SavePng(Shot("present"));
    EXPECT_EQ(Differences(shown, first), 0u) << "see " << Shot("present");

    ASSERT_EQ(Command("palette"), "ok");
    const Image second = Expected(true);
    shown = server_->CaptureUntil([&](const Image& i) { return Differences(i, second) == 0; },
                                  milliseconds(3000));
    shown.SavePng(Shot("palette"));
    EXPECT_EQ(Differences(shown, second), 0u) << "see " << Shot("palette");
}

TEST_P(SdlSystemOnX, WarpLandsOnTheGamePixel) {
    for (const auto& [x, y] : {std::pair{100, 50}, {0, 0}, {639, 479}, {320, 180}}) {
        ASSERT_EQ(Command("warp " + std::to_string(x) + " " + std::to_string(y)), "ok");
        EXPECT_EQ(server_->PointerPosition(), OnScreen(x, y));
        EXPECT_EQ(Command("pos"), "pos " + std::to_string(x) + " " + std::to_string(y));
    }
}

TEST_P(SdlSystemOnX, ConfinementHoldsAtItsEdgesUnderXTestMotion) {
    ASSERT_EQ(Command("confine 8 8 624 464"), "ok");
    const Screen& s = GetParam();
    struct Move {
        std::pair<int, int> to;  // screen pixels
        int x, y;                // where the game then sees the pointer
    };
    const auto inside = OnScreen(300, 200);
    const Move moves[] = {
        {{0, 0}, 8, 8},
        {{s.width - 1, s.height - 1}, 623, 463},
        {inside, 300, 200},
        {{s.width - 1, inside.second}, 623, 200},
        {{inside.first, 0}, 300, 8},
        {OnScreen(7, 464), 8, 463},
        {OnScreen(8, 463), 8, 463},
    };
    for (const Move& m : moves) {
        server_->MovePointer(m.to.first, m.to.second);
        // A pointer already held at the edge does not move, and reports nothing.
        const auto events = Only(Events(), "move");
        const std::string want = std::to_string(m.x) + " " + std::to_string(m.y);
        if (!events.empty()) {
            EXPECT_EQ(events.back(), "move " + want);
        }
        for (const auto& e : events) {
            int x = 0, y = 0;
            std::istringstream(e.substr(5)) >> x >> y;
            EXPECT_TRUE(x >= 8 && x < 624 && y >= 8 && y < 464) << e;
        }
        EXPECT_EQ(Command("pos"), "pos " + want);
        EXPECT_EQ(GamePixelAt(server_->PointerPosition()), (std::pair{m.x, m.y}));
    }
    ASSERT_EQ(Command("unconfine"), "ok");
    server_->MovePointer(0, 0);
    EXPECT_EQ(Command("pos"), "pos 0 0");
}

TEST_P(SdlSystemOnX, ConfinementHoldsWhileTheProgramDoesNotLook) {
    ASSERT_EQ(Command("confine 8 8 624 464"), "ok");
    ExpectHeldWithoutLooking();
    EXPECT_EQ(Command("pos"), "pos 623 8");
    // A dialog of our own over the game has the pointer to itself meanwhile;
    // the confinement is still kept whenever the program looks.
    ASSERT_EQ(Command("overlay 100 100 50 40 FF808080"), "ok");
    server_->MovePointer(0, 0);
    EXPECT_EQ(server_->PointerPosition(), (std::pair{0, 0}));
    EXPECT_EQ(Command("pos"), "pos 8 8");
    ASSERT_EQ(Command("nooverlay"), "ok");
    ExpectHeldWithoutLooking();
    // Events still reach the program: the last move is where it sees the pointer.
    const auto moves = Only(Events(), "move");
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), "move 623 8");
}

TEST_P(SdlSystemOnX, ClicksAndKeysArriveAsVirtualKeyCodes) {
    const auto centre = OnScreen(320, 240);
    server_->MovePointer(centre.first, centre.second);
    server_->Click(1);
    server_->Click(3);
    server_->Click(2);
    const std::vector<std::string> buttons = {"down 1", "up 1", "down 2", "up 2", "down 4", "up 4"};
    EXPECT_EQ(KeyEvents(EventsUntil(buttons)), buttons);
    server_->TapKey("a");
    server_->TapKey("Return");
    server_->Key("Shift_L", true);
    server_->TapKey("y");
    server_->Key("Shift_L", false);
    server_->TapKey("F5");
    server_->TapKey("KP_Add");
    const std::vector<std::string> keys = {"down 65",  "up 65",   "down 13",  "up 13",  "down 16",
                                           "down 160", "down 89", "up 89",    "up 160", "up 16",
                                           "down 116", "up 116",  "down 107", "up 107"};
    const auto seen = EventsUntil(keys);
    EXPECT_EQ(KeyEvents(seen), keys);
    const auto text = Only(seen, "text");
    EXPECT_EQ(text, (std::vector<std::string>{"text a", "text Y", "text +"}));
}

TEST_P(SdlSystemOnX, ClipboardTextIsWhatAnotherProgramCopied) {
    EXPECT_EQ(Command("clipboard"), "clipboard ");
    const ClipboardOwner owner(*server_, "Zo\u00eb\nsecond");
    EXPECT_EQ(Command("clipboard"), "clipboard Zo\u00eb\\nsecond");
}

TEST_P(SdlSystemOnX, WindowManagersCloseIsACloseRequest) {
    server_->RequestClose(window_);
    EXPECT_EQ(Only(EventsUntil({"close"}), "close"), std::vector<std::string>{"close"});
}

TEST_P(SdlSystemOnX, OverlayIsBlendedOverTheFrameInGamePixels) {
    ASSERT_EQ(Command("present"), "ok");
    ASSERT_EQ(Command("overlay 100 100 50 40 80FFFFFF"), "ok");
    const Image base = Expected(false);
    Image want = base;
    const Screen& s = GetParam();
    const int scale = s.Scale();
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const int gx = (x - s.offsetX), gy = (y - s.offsetY);
            if (gx < 100 * scale || gy < 100 * scale || gx >= 150 * scale || gy >= 140 * scale) {
                continue;
            }
            Rgb8& p = want.pixels[size_t(y) * s.width + x];
            const auto mix = [](uint8_t c) { return uint8_t((c * 127 + 255 * 128) / 255); };
            p = {mix(p.r), mix(p.g), mix(p.b)};
        }
    }
    const auto close = [&](const Image& i) {
        for (size_t k = 0; k < i.pixels.size(); ++k) {
            const Rgb8 a = i.pixels[k], b = want.pixels[k];
            if (std::abs(a.r - b.r) > 2 || std::abs(a.g - b.g) > 2 || std::abs(a.b - b.b) > 2) {
                return false;
            }
        }
        return true;
    };
    Image shown = server_->CaptureUntil(close, milliseconds(3000));
    shown.SavePng(Shot("overlay"));
    EXPECT_TRUE(close(shown)) << "see " << Shot("overlay");
    ASSERT_EQ(Command("nooverlay"), "ok");
    shown = server_->CaptureUntil([&](const Image& i) { return Differences(i, base) == 0; },
                                  milliseconds(3000));
    EXPECT_EQ(Differences(shown, base), 0u);
}

TEST_P(SdlSystemOnX, MessageBoxShowsOnTopTakesReturnAndLiftsTheConfinementMeanwhile) {
    ASSERT_EQ(Command("present"), "ok");
    ASSERT_EQ(Command("confine 8 8 624 464"), "ok");
    const Image game = Expected(false);
    ASSERT_EQ(Command("msgbox 40 Well done!"), "showing");
    Image shown = server_->CaptureUntil([&](const Image& i) { return Differences(i, game) > 1000; },
                                        milliseconds(5000));
    shown.SavePng(Shot("msgbox"));
    ASSERT_GT(Differences(shown, game), 1000u) << "no box to be seen; see " << Shot("msgbox");
    // Our own box: its caption bar centred on the screen, scaled with the game.
    const Screen& s = GetParam();
    int left = s.width, right = -1, top = s.height, bottom = -1;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            if (!(shown.At(x, y) == Rgb8{0, 0, 128})) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0) << "no caption bar; see " << Shot("msgbox");
    EXPECT_LE(std::abs(left + right + 1 - s.width), 2 * s.Scale()) << "see " << Shot("msgbox");
    EXPECT_EQ(bottom - top + 1, 18 * s.Scale()) << "see " << Shot("msgbox");
    EXPECT_LT(top, s.height / 2);
    // Free to leave the game's rectangle while the box is up.
    server_->MovePointer(0, 0);
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(server_->PointerPosition(), (std::pair{0, 0}));
    // The box has the keyboard, with or without a window manager.
    server_->TapKey("Return");
    EXPECT_EQ(Read(), "ok");
    // Back in the game: the confinement holds again and the frame is whole.
    EXPECT_EQ(Command("pos"), "pos 8 8");
    EXPECT_EQ(GamePixelAt(server_->PointerPosition()), (std::pair{8, 8}));
    // A window manager takes its frame of the box away in its own time, and
    // the machine draws what it uncovers when it next handles its events: the
    // game polls them every millisecond, so the probe polls them here too.
    shown = server_->CaptureUntil(
        [&](const Image& i) {
            Events();
            return Differences(i, game) == 0;
        },
        milliseconds(3000));
    EXPECT_EQ(Differences(shown, game), 0u) << "what the box covered was not drawn again";
}

// What another window uncovers is drawn again when the machine next handles
// its events, as the game does at every poll.
TEST_P(SdlSystemOnX, WhatAnotherWindowUncoversIsDrawnAgainAtTheNextPoll) {
    ASSERT_EQ(Command("present"), "ok");
    const Image game = Expected(false);
    Image shown = server_->CaptureUntil([&](const Image& i) { return Differences(i, game) == 0; },
                                        milliseconds(3000));
    ASSERT_EQ(Differences(shown, game), 0u);
    server_->Cover(100, 100, 200, 150, 0x123456);
    shown = server_->CaptureUntil(
        [&](const Image& i) {
            Events();
            return Differences(i, game) == 0;
        },
        milliseconds(3000));
    shown.SavePng(Shot("uncovered"));
    EXPECT_EQ(Differences(shown, game), 0u) << "see " << Shot("uncovered");
}

INSTANTIATE_TEST_SUITE_P(Screens, SdlSystemOnX,
                         ::testing::Values(Screen{640, 480, false, 0, 0, 640, 480},
                                           Screen{640, 480, true, 0, 0, 640, 480},
                                           Screen{1280, 1024, false, 0, 32, 1280, 960},
                                           Screen{1280, 1024, true, 0, 32, 1280, 960},
                                           // Larger than SDL's blitter takes: OpenGL.
                                           Screen{2560, 1920, false, 0, 0, 2560, 1920}),
                         [](const auto& param) { return Name(param.param); });

// Screens the game does not fit by a whole number: sharp-bilinear scaling, by
// SDL's own blitter and, on the largest screen, by OpenGL.
class SharpScalingOnX : public SdlSystemOnX {};

TEST_P(SharpScalingOnX, TheCentreOfEveryGamePixelShowsItsOwnColour) {
    ASSERT_EQ(Command("grid"), "ok");
    const auto pattern = ProbeGrid();
    const auto palette = ProbeGridPalette();
    const auto mismatches = [&](const Image& i) {
        size_t n = 0;
        for (int y = 0; y < kProbeHeight; ++y) {
            for (int x = 0; x < kProbeWidth; ++x) {
                const ProbeColour c = palette[pattern[size_t(y) * kProbeWidth + x]];
                const auto [sx, sy] = OnScreen(x, y);
                n += !(i.At(sx, sy) == Rgb8{c.r, c.g, c.b});
            }
        }
        return n;
    };
    const Image shown = server_->CaptureUntil([&](const Image& i) { return mismatches(i) == 0; },
                                              milliseconds(3000));
    shown.SavePng(Shot("grid"));
    EXPECT_EQ(mismatches(shown), 0u) << "see " << Shot("grid");
    // The bars stay black.
    const Screen& s = GetParam();
    EXPECT_EQ(shown.At(s.offsetX - 1, s.height / 2), (Rgb8{0, 0, 0}));
    EXPECT_EQ(shown.At(s.offsetX + s.boxW, s.height / 2), (Rgb8{0, 0, 0}));
}

// One axis of sharp-bilinear at window pixel n of the box: the game pixels
// mixed there and the second one's weight, as linear filtering of the frame
// prescaled k times by nearest shows it.
struct Mix {
    int a, b;
    double weightB;
};
Mix SharpBilinear(int n, int logical, int size, int k) {
    const double t = (n + 0.5) * k * logical / size - 0.5;  // in prescaled texels
    const int t0 = std::clamp(int(std::floor(t)), 0, k * logical - 1);
    const int t1 = std::clamp(int(std::floor(t)) + 1, 0, k * logical - 1);
    return {t0 / k, t1 / k, t - std::floor(t)};
}

// Through OpenGL, in one pass: every pixel as the two passes would show it.
class SharpScalingThroughOpenGl : public SdlSystemOnX {
protected:
    void ExpectTheSharpBilinearMixOf(ProbePatch patch);
};

// Then a patch of it changed: what the change reaches is drawn again across
// its edges, and what it does not is still as it was.
TEST_P(SharpScalingThroughOpenGl, EveryPixelIsTheSharpBilinearMixOfItsGamePixels) {
    ExpectTheSharpBilinearMixOf({});
    ExpectTheSharpBilinearMixOf({101, 57, 333, 202});
}

void SharpScalingThroughOpenGl::ExpectTheSharpBilinearMixOf(ProbePatch patch) {
    ASSERT_EQ(Command("grid " + std::to_string(patch.x0) + " " + std::to_string(patch.y0) + " " +
                      std::to_string(patch.x1) + " " + std::to_string(patch.y1)),
              "ok");
    const Screen& s = GetParam();
    const auto pattern = ProbeGrid(patch);
    const auto palette = ProbeGridPalette();
    const auto colour = [&](int x, int y) { return palette[pattern[size_t(y) * kProbeWidth + x]]; };
    // Off by at most 3 in a channel: the filter's own rounding of weights.
    const auto far = [&](const Image& i) {
        size_t n = 0;
        for (int y = 0; y < s.boxH; ++y) {
            const Mix my = SharpBilinear(y, kProbeHeight, s.boxH, s.prescale);
            for (int x = 0; x < s.boxW; ++x) {
                const Mix mx = SharpBilinear(x, kProbeWidth, s.boxW, s.prescale);
                const auto channel = [&](uint8_t ProbeColour::*c) {
                    const double top = colour(mx.a, my.a).*c * (1 - mx.weightB) +
                                       colour(mx.b, my.a).*c * mx.weightB;
                    const double bottom = colour(mx.a, my.b).*c * (1 - mx.weightB) +
                                          colour(mx.b, my.b).*c * mx.weightB;
                    return top * (1 - my.weightB) + bottom * my.weightB;
                };
                const Rgb8 p = i.At(s.offsetX + x, s.offsetY + y);
                n += std::abs(p.r - channel(&ProbeColour::r)) > 3 ||
                     std::abs(p.g - channel(&ProbeColour::g)) > 3 ||
                     std::abs(p.b - channel(&ProbeColour::b)) > 3;
            }
        }
        return n;
    };
    const Image shown =
        server_->CaptureUntil([&](const Image& i) { return far(i) == 0; }, milliseconds(5000));
    const std::string shot = Shot(patch.x1 > 0 ? "sharp_patched" : "sharp");
    shown.SavePng(shot);
    EXPECT_EQ(far(shown), 0u) << "see " << shot;
}

TEST_P(SharpScalingOnX, WarpsAndThePointerRoundTripExactly) {
    for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 7}, {320, 180}, {639, 479}}) {
        ASSERT_EQ(Command("warp " + std::to_string(x) + " " + std::to_string(y)), "ok");
        EXPECT_EQ(server_->PointerPosition(), OnScreen(x, y));
        EXPECT_EQ(Command("pos"), "pos " + std::to_string(x) + " " + std::to_string(y));
    }
    for (const auto& [x, y] : {std::pair{4, 5}, {100, 333}, {638, 1}}) {
        const auto [sx, sy] = OnScreen(x, y);
        server_->MovePointer(sx, sy);
        EXPECT_EQ(Command("pos"), "pos " + std::to_string(x) + " " + std::to_string(y));
    }
}

TEST_P(SharpScalingOnX, ConfinementHoldsWhileTheProgramDoesNotLook) {
    ASSERT_EQ(Command("confine 8 8 624 464"), "ok");
    ExpectHeldWithoutLooking();
    EXPECT_EQ(Command("pos"), "pos 623 8");
}

INSTANTIATE_TEST_SUITE_P(Screens, SharpScalingOnX,
                         ::testing::Values(Screen{1366, 768, false, 171, 0, 1024, 768, 3},
                                           Screen{1366, 768, true, 171, 0, 1024, 768, 3},
                                           Screen{1920, 1080, false, 240, 0, 1440, 1080, 3},
                                           Screen{1920, 1080, true, 240, 0, 1440, 1080, 3},
                                           Screen{2880, 1800, false, 240, 0, 2400, 1800, 4},
                                           Screen{3840, 2160, false, 480, 0, 2880, 2160, 5}),
                         [](const auto& param) { return Name(param.param); });

INSTANTIATE_TEST_SUITE_P(Screens, SharpScalingThroughOpenGl,
                         ::testing::Values(Screen{2880, 1800, false, 240, 0, 2400, 1800, 4},
                                           Screen{3840, 2160, false, 480, 0, 2880, 2160, 5}),
                         [](const auto& param) { return Name(param.param); });

// Before any display is open our box shows in a borderless window of its own,
// centred on the desktop, with the keyboard with or without a window manager;
// Return or a click on OK (taken relative to the window) dismisses it.
struct PreDisplayCase {
    bool windowManager;
    bool click;
};

std::string Name(const PreDisplayCase& c) {
    return std::string(c.windowManager ? "openbox" : "bare") + (c.click ? "_click" : "_return");
}
void PrintTo(const PreDisplayCase& c, std::ostream* os) {
    *os << Name(c);
}

class PreDisplayBoxOnX : public ::testing::TestWithParam<PreDisplayCase> {};

TEST_P(PreDisplayBoxOnX, OurBoxShowsInItsOwnCentredWindowAndIsDismissed) {
    const PreDisplayCase& c = GetParam();
    XServer server({640, 480, c.windowManager});
    auto probe = server.Launch({{MORVANE_SDL_PROBE}, {}, {}, true});
    ASSERT_EQ(probe->ReadLine(milliseconds(5000)).value_or(""), "ready");
    probe->WriteLine("msgbox 0 Can't play demo.avi!");
    ASSERT_EQ(probe->ReadLine(milliseconds(5000)).value_or(""), "showing");
    const auto box = server.WaitForWindow(0, milliseconds(5000), "Probe");
    ASSERT_TRUE(box);
    EXPECT_TRUE(server.WaitForFocus(*box, milliseconds(2000))) << "the box has the keyboard";
    const std::string shot = ArtifactPath("sdl_predisplay_box_" + Name(c) + ".png");
    const BoxSeen seen = LookAtBox(server, *box, shot);
    const XServer::Geometry& g = seen.client;
    EXPECT_EQ(seen.frame, g) << "borderless: the caption bar is ours";
    // The box of that one line without an icon, as the classic look lays it out.
    EXPECT_EQ(g.width, 125);
    EXPECT_EQ(g.height, 99);
    EXPECT_EQ(g.x, (640 - 125) / 2);
    EXPECT_EQ(g.y, (480 - 99) / 2);
    EXPECT_EQ(seen.caption, (Rgb8{0, 0, 128})) << "our caption bar; see " << shot;
    EXPECT_EQ(seen.face, (Rgb8{192, 192, 192})) << "the dialog's face; see " << shot;
    if (c.click) {
        // The middle of OK: 12 pixels of margin and the frame's 3 below it.
        server.MovePointer(g.x + g.width / 2, g.y + g.height - 3 - 12 - 25 / 2);
        server.Click();
    } else {
        server.TapKey("Return");
    }
    EXPECT_EQ(probe->ReadLine(milliseconds(5000)).value_or("<no answer>"), "ok");
    EXPECT_FALSE(server.WaitForWindow(0, milliseconds(0), "Probe")) << "the box's window is gone";
}

INSTANTIATE_TEST_SUITE_P(WindowManager, PreDisplayBoxOnX,
                         ::testing::Values(PreDisplayCase{false, false},
                                           PreDisplayCase{false, true}, PreDisplayCase{true, false},
                                           PreDisplayCase{true, true}),
                         [](const auto& param) { return Name(param.param); });

// A server that cannot start says why, in its own words or in the system's.
struct NoServerCase {
    const char* name;
    int depth;
    const char* path;  // PATH while it starts
    const char* message;
};

class XServerHarness : public ::testing::TestWithParam<NoServerCase> {};

TEST_P(XServerHarness, AServerThatCannotStartSaysWhy) {
    const NoServerCase& c = GetParam();
    const std::string path = std::getenv("PATH");
    setenv("PATH", c.path ? c.path : path.c_str(), 1);
    XServer::Options options;
    options.depth = c.depth;
    std::string message = "it started";
    try {
        XServer server(options);
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, XServerHarness,
    ::testing::Values(
        NoServerCase{"NoSuchDepth", 3, nullptr, "Xvfb did not start: Couldn't add screen 0"},
        NoServerCase{"NotInstalled", 24, "/nonexistent",
                     "Xvfb did not start: cannot run Xvfb: No such file or directory"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace e2e
