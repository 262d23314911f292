// The 640 x 480 display with the game's palette entries and a drawing device,
// for the tests of drawing, text and pages.
#pragma once

#include <functional>
#include <memory>

#include "graph/Graph.h"
#include "tests/sim_fixture.h"
#include "tests/support/display_fixture.h"

class GraphTest : public SimTest {
protected:
    GraphTest() {
        g = std::make_unique<Graph::TPgraph>(display, 8, true);
        const uint8_t entries[][4] = {{60, 0, 0, 0},   {64, 255, 255, 255}, {45, 0, 0, 160},
                                      {48, 0, 160, 0}, {50, 0, 160, 160},   {52, 160, 0, 160}};
        for (const auto& e : entries) g->SetPaletteEntry(e[0], e[1], e[2], e[3]);
        display->UpdatePalette();
        g->SetBackColor(g->PaletteColor(60));
        g->ClearScreen();
    }
    ~GraphTest() override { g.reset(); }

    platform::TDirectDrawSurface& Surface() { return display->Surface(); }
    uint32_t At(int x, int y) { return Surface().RawPixel(x, y); }
    // How many pixels of the back buffer satisfy pred(x, y, raw).
    int Count(const std::function<bool(int, int, uint32_t)>& pred) {
        int n = 0;
        for (int y = 0; y < Surface().Height(); ++y)
            for (int x = 0; x < Surface().Width(); ++x)
                if (pred(x, y, At(x, y))) ++n;
        return n;
    }
    int CountValue(uint32_t raw) {
        return Count([raw](int, int, uint32_t v) { return v == raw; });
    }

    DisplayFixture screen;
    platform::TDXDraw* display = screen.display;
    std::unique_ptr<Graph::TPgraph> g;
};
