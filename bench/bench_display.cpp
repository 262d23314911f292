// What one Present and one UpdatePalette of the 640 x 480 screen cost the
// processor, without the wait for the vertical blank. Runs on the X server of
// DISPLAY when there is one, else on SDL's display-less "dummy" driver; set
// SDL_RENDER_DRIVER (software, opengl, ...) to compare renderers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "machines/sdl/sdl_system.h"

namespace {

using platform::Palette;

struct Screen {
    std::unique_ptr<platform::SdlSystem> machine;
    std::vector<uint8_t> frames[2];
    Palette palettes[2];

    Screen() {
        machine = std::make_unique<platform::SdlSystem>(platform::SdlSystemOptions{false});
        machine->OpenDisplay(640, 480);
        for (int f = 0; f < 2; ++f) {
            frames[f].resize(640 * 480);
            for (size_t i = 0; i < frames[f].size(); ++i) frames[f][i] = uint8_t(i * 7 + f * 91);
            for (int c = 0; c < 256; ++c) {
                palettes[f][c] = {uint8_t(c), uint8_t(255 - c), uint8_t(c * 3 + f * 50)};
            }
        }
    }
};

Screen& TheScreen() {
    static Screen screen;
    return screen;
}

void BM_Present(benchmark::State& state) {
    Screen& s = TheScreen();
    int f = 0;
    for (auto _ : state) {
        s.machine->Present(s.frames[f].data(), 640, s.palettes[f]);
        f ^= 1;
    }
    state.SetLabel(s.machine->RendererName());
}
BENCHMARK(BM_Present)->Unit(benchmark::kMicrosecond);

void BM_UpdatePalette(benchmark::State& state) {
    Screen& s = TheScreen();
    s.machine->Present(s.frames[0].data(), 640, s.palettes[0]);
    int f = 0;
    for (auto _ : state) {
        s.machine->UpdatePalette(s.palettes[f]);
        f ^= 1;
    }
    state.SetLabel(s.machine->RendererName());
}
BENCHMARK(BM_UpdatePalette)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
