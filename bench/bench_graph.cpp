// Raster costs of the drawing device on the simulated machine's 8-bit back
// buffer: a pad-sized flood fill, a line of text, the revolver page.
#include <benchmark/benchmark.h>

#include <memory>

#include "framework/display/imagelist.h"
#include "graph/Graph.h"
#include "machines/sim/sim_system.h"
#include "resources/embedded.h"
#include "tests/support/display_fixture.h"

namespace {

using namespace platform;

// The machine is in place before the application object is made.
struct Machine {
    // The base's constructor body runs after sim is built and before any member of a derived
    // struct, so Display's fixture is made with the machine already set. On the way out the
    // derived members go first, then the machine is unset, then sim dies.
    Machine() { SetMachine(&sim); }
    ~Machine() { SetMachine(nullptr); }
    SimSystem sim;
};

// Member order matters: display is read from screen, and the constructor body builds g on display,
// so screen must stay declared first.
struct Display : Machine {
    Display() {
        g = std::make_unique<Graph::TPgraph>(display, 8, true);
        g->SetPaletteEntry(45, 0, 0, 160);
        g->SetPaletteEntry(48, 0, 160, 0);
        g->SetPaletteEntry(64, 255, 255, 255);
        display->UpdatePalette();
        g->ClearScreen();
    }
    ~Display() { g.reset(); }
    DisplayFixture screen;
    TDXDraw* display = screen.display;
    std::unique_ptr<Graph::TPgraph> g;
};

void BM_PadFloodFill149(benchmark::State& state) {
    Display d;
    d.g->SetDrawColor(d.g->PaletteColor(64));
    // The one-pixel frame leaves x 171 to 319 and y 51 to 199 inside, 149 each way; the fill's
    // seed (245, 125) is the centre.
    d.g->DrawFrame(170, 50, 320, 200);  // a 149 x 149 inside, like a pad
    const COLORREF fills[2] = {d.g->PaletteColor(45), d.g->PaletteColor(48)};
    int i = 0;
    for (auto _ : state) {
        // The two colours alternate, so no pass floods an area that already has its own fill
        // colour.
        d.g->SetFill(0, fills[i++ & 1], 1);
        d.g->FloodFillAt(245, 125, d.g->PaletteColor(64));
    }
    state.SetItemsProcessed(state.iterations() * 149 * 149);
}
BENCHMARK(BM_PadFloodFill149);

void BM_TextLine30(benchmark::State& state) {
    Display d;
    d.g->SelectFont(16, 0, 18);
    d.g->SetFill(1, 0, 1);
    d.g->SetDrawColor(0xFFFF);
    const Graph::ShortString line = "Do you wanna play again ? (Y/";  // 30 characters
    d.g->WriteText(150, 400, line);  // glyphs cached, as in the game after the first line
    for (auto _ : state) d.g->WriteText(150, 400, line);
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_TextLine30);

void BM_SelectFontAndText(benchmark::State& state) {
    Display d;
    d.g->SetFill(1, 0, 1);
    // Ending each pass on size 20 makes the next selection of 18 a real change of font; a pass
    // therefore times two selections and one line of text.
    for (auto _ : state) {
        d.g->SelectFont(16, 0, 18);
        d.g->WriteText(210, 140, "1. 12 - Anna (F)");
        d.g->SelectFont(16, 0, 20);
    }
}
BENCHMARK(BM_SelectFontAndText);

void BM_PutPage450(benchmark::State& state) {
    Display d;
    // Decoding the picture and loading the page stay outside the loop, so only PutPage is timed.
    const TDIB b2 = TDIB::FromBmp(resources::picture_b2, resources::picture_b2_size);
    d.g->CreatePage(2, true);
    d.g->LoadPage(2, b2);
    for (auto _ : state) d.g->PutPage(2, 95, 15, false, 0);
    state.SetBytesProcessed(state.iterations() * 450 * 450);
}
BENCHMARK(BM_PutPage450);

void BM_PutPage450Transparent(benchmark::State& state) {
    Display d;
    const TDIB b2 = TDIB::FromBmp(resources::picture_b2, resources::picture_b2_size);
    d.g->CreatePage(2, true);
    d.g->LoadPage(2, b2);
    for (auto _ : state) d.g->PutPage(2, 95, 15, true, 0);
    // Counts one byte per pixel, 202500 a pass, as in BM_PutPage450, so the two rates compare
    // directly.
    state.SetBytesProcessed(state.iterations() * 450 * 450);
}
BENCHMARK(BM_PutPage450Transparent);

}  // namespace

BENCHMARK_MAIN();
