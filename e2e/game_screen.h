// What the game shows on an X screen of any size: its 640 x 480 picture
// letterboxed to 4:3 and centred, the four pads and their colours, and the
// cues as a watcher of the screen sees them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "tests/game_facts.h"

namespace e2e {

// The game's picture on a screen: the largest centred 4:3 box.
struct GameView {
    int x0 = 0, y0 = 0, w = 640, h = 480;
    static GameView For(int screenW, int screenH) {
        GameView v;
        if (int64_t{screenW} * 3 > int64_t{screenH} * 4) {
            v.h = screenH;
            v.w = screenH * 4 / 3;
        } else {
            v.w = screenW;
            v.h = screenW * 3 / 4;
        }
        v.x0 = (screenW - v.w) / 2;
        v.y0 = (screenH - v.h) / 2;
        return v;
    }
    // The screen pixel nearest the centre of a game pixel.
    std::pair<int, int> OnScreen(int x, int y) const {
        return {x0 + (2 * x + 1) * w / (2 * 640), y0 + (2 * y + 1) * h / (2 * 480)};
    }
    // The game pixel under a screen pixel's centre (-1 left of or above it).
    std::pair<int, int> GamePixelAt(std::pair<int, int> s) const {
        const auto axis = [](int v, int offset, int size, int logical) {
            const int n = 2 * (v - offset) + 1;
            return n < 0 ? -1 : n * logical / (2 * size);
        };
        return {axis(s.first, x0, w, 640), axis(s.second, y0, h, 480)};
    }
};

// The pads counted from 0, as the cues are, from the game's facts.
struct Pad {
    int x, y;  // game pixels, the middle of the pad
    Rgb8 dim, lit;
};
inline const std::array<Pad, 4> kPads = [] {
    std::array<Pad, 4> pads;
    for (size_t k = 0; k < pads.size(); ++k) {
        const facts::Pad& pad = facts::kPads[k];
        pads[k] = {pad.Centre().x, pad.Centre().y, AsRgb8(pad.dim), AsRgb8(pad.lit)};
    }
    return pads;
}();

inline bool Near(Rgb8 a, Rgb8 b) {
    auto close = [](int p, int q) { return std::abs(p - q) <= 8; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

// Several points per pad, so that a letter or an edge under one point does not
// decide what the pad shows.
inline int Matches(const Image& image, const Pad& pad, Rgb8 colour, const GameView& v) {
    const int offsets[5][2] = {{0, 0}, {-30, -30}, {30, -30}, {-30, 30}, {30, 30}};
    int n = 0;
    for (const auto& o : offsets) {
        const auto [x, y] = v.OnScreen(pad.x + o[0], pad.y + o[1]);
        n += Near(image.At(x, y), colour);
    }
    return n;
}
inline bool Lit(const Image& image, int pad, const GameView& v = {}) {
    return Matches(image, kPads[pad], kPads[pad].lit, v) >= 3;
}
inline bool Dim(const Image& image, int pad, const GameView& v = {}) {
    return Matches(image, kPads[pad], kPads[pad].dim, v) >= 3;
}
inline bool AllDim(const Image& image, const GameView& v = {}) {
    for (int p = 0; p < 4; ++p)
        if (!Dim(image, p, v)) return false;
    return true;
}
inline bool AnyLit(const Image& image, const GameView& v = {}) {
    for (int p = 0; p < 4; ++p)
        if (Lit(image, p, v)) return true;
    return false;
}

// Pixels matching pred in the game's rectangle [x0, x1) x [y0, y1).
template <class Pred>
size_t CountIn(const Image& image, int x0, int y0, int x1, int y1, Pred pred,
               const GameView& v = {}) {
    const auto [sx0, sy0] = v.OnScreen(x0, y0);
    const auto [sx1, sy1] = v.OnScreen(x1, y1);
    size_t n = 0;
    for (int y = sy0; y < sy1 && y < image.height; ++y)
        for (int x = sx0; x < sx1 && x < image.width; ++x) n += pred(image.At(x, y));
    return n;
}
inline bool White(Rgb8 c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}
inline bool Red(Rgb8 c) {
    return c.r > 180 && c.g < 60 && c.b < 60;
}
inline bool Yellow(Rgb8 c) {
    return c.r > 180 && c.g > 180 && c.b < 80;
}

// Only the board: a whole large screen takes too long to read for a cue's
// 150 ms.
inline Image CaptureBoard(XServer& server, const GameView& v) {
    const auto [x0, y0] = v.OnScreen(facts::kPads[0].topLeft.x, facts::kPads[0].topLeft.y);
    const auto [x1, y1] = v.OnScreen(facts::kPads[3].bottomRight.x, facts::kPads[3].bottomRight.y);
    return server.Capture(x0, y0, x1 - x0, y1 - y0);
}

// Reads the board until pred holds or timeout passes; returns the last reading.
template <class Pred>
Image BoardUntil(XServer& server, const GameView& v, Pred pred, milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Image image = CaptureBoard(server, v);
        if (pred(image) || std::chrono::steady_clock::now() >= end) return image;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

// Every rising edge of a pad's light is one cue, so a pad played twice in a row
// counts twice only when it goes dark in between. Returns once `expected` cues
// were seen and the board stayed dark for a while after, or on timeout.
inline std::vector<int> WatchCues(XServer& server, size_t expected, milliseconds timeout,
                                  Image& last, const GameView& v = {}) {
    using Clock = std::chrono::steady_clock;
    std::vector<int> seen;
    bool wasLit[4] = {false, false, false, false};
    const auto end = Clock::now() + timeout;
    auto darkSince = Clock::now();
    while (Clock::now() < end) {
        last = CaptureBoard(server, v);
        bool any = false;
        for (int p = 0; p < 4; ++p) {
            const bool lit = Lit(last, p, v);
            if (lit && !wasLit[p]) seen.push_back(p);
            wasLit[p] = lit;
            any = any || lit;
        }
        if (any) darkSince = Clock::now();
        if (seen.size() >= expected && Clock::now() - darkSince >= milliseconds(300)) break;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return seen;
}

// The loss message, red, and the table with the replay prompt, yellow.
inline bool Lost(const Image& i) {
    return CountIn(i, 0, 385, 640, 420, Red) > 50;
}
// The table and the replay prompt below it, both yellow.
inline bool AsksReplay(const Image& i) {
    return CountIn(i, 180, 95, 400, 345, Yellow) > 200 && CountIn(i, 0, 385, 640, 420, Yellow) > 50;
}

// One game from the speed menu to the loss screen, as a player plays it:
// fast, level 1 let run out of time. Fails the test and returns false where it stops.
inline bool PlayToTheLossScreen(XServer& server, Image& lost) {
    if (!ShowsMenu(server.CaptureUntil(ShowsMenu, milliseconds(20000)))) {
        ADD_FAILURE() << "no speed menu";
        return false;
    }
    server.TapKey(facts::KeyText(facts::kSpeeds[2]));
    if (!AllDim(
            server.CaptureUntil([](const Image& i) { return AllDim(i); }, milliseconds(5000)))) {
        ADD_FAILURE() << "no board";
        return false;
    }
    server.MovePointer(600, 440);
    server.Click();
    lost = server.CaptureUntil(Lost, milliseconds(10000));
    if (!Lost(lost)) {
        ADD_FAILURE() << "no loss screen";
        return false;
    }
    return true;
}

// On from there: the loss screen ended with Space, the name typed (one letter
// key each) and OK'd, up to the replay prompt.
inline bool PlayToTheReplayPrompt(XServer& server, const std::string& name) {
    Image lost;
    if (!PlayToTheLossScreen(server, lost)) return false;
    server.TapKey("space");
    // The dialog over the loss screen changes much of it.
    const auto differs = [&](const Image& i) {
        size_t n = 0;
        for (size_t k = 0; k < i.pixels.size(); ++k) n += !(i.pixels[k] == lost.pixels[k]);
        return n > 1000;
    };
    if (!differs(server.CaptureUntil(differs, milliseconds(10000)))) {
        ADD_FAILURE() << "no name dialog";
        return false;
    }
    std::this_thread::sleep_for(milliseconds(300));
    for (const char c : name) server.TapKey(std::string(1, c));
    server.TapKey("Return");
    if (!AsksReplay(server.CaptureUntil(AsksReplay, milliseconds(10000)))) {
        ADD_FAILURE() << "no replay prompt";
        return false;
    }
    return true;
}

}  // namespace e2e
