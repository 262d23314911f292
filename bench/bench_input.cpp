// Costs of the input layer's polls and the tones' latency.
//   ToneOnToFirstAudibleSample: samples the synth renders from a note-on to its
//     first sample above -60 dBFS, at the machine's 256-frame (5.3 ms) buffer;
//     the worst case adds one buffer of waiting for the next callback and one
//     being played out.
//   RenderBlock: the audio thread's cost for one 256-frame block, four tones on.
//   Poll: one answer-phase poll, ReadButtonPress plus reading the clock.
//   WaitKeyPass: one pass of WaitKey (pump, 1 ms sleep, scan of 251 keys); the
//     simulated machine's sleep takes no real time, so this is the CPU cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "framework/app/application.h"
#include "framework/app/events.h"
#include "framework/app/winapi.h"
#include "input/winmouse2.h"
#include "machines/fluidsynth/fluidsynth_device.h"
#include "machines/sim/sim_system.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;

// A machine whose audio device is pulled by the benchmark.
class PulledAudio : public platform::SimSystem {
public:
    bool AttachAudio(platform::AudioSource* s, int& sampleRate) override {
        source = s;
        sampleRate = kRate;
        return true;
    }
    void DetachAudio(platform::AudioSource*) override { source = nullptr; }
    platform::AudioSource* source = nullptr;
};

void ToneOnToFirstAudibleSample(benchmark::State& state) {
    PulledAudio machine;
    auto synth = platform::OpenFluidSynthDevice(machine);
    std::vector<float> block(2 * kBlock);
    int64_t frames = 0;
    for (auto _ : state) {
        synth->ShortMsg(0x642D91);  // ToneOn(45)
        int onset = -1;
        for (int rendered = 0; onset < 0 && rendered < kRate; rendered += kBlock) {
            std::fill(block.begin(), block.end(), 0.0f);
            machine.source->Render(block.data(), kBlock);
            for (int i = 0; i < kBlock && onset < 0; ++i)
                if (std::fabs(block[2 * i]) > 1e-3f) onset = rendered + i;
        }
        frames = onset;
        state.PauseTiming();
        synth->Reset();
        for (int i = 0; i < kRate / kBlock; ++i) machine.source->Render(block.data(), kBlock);
        state.ResumeTiming();
    }
    const double blockMs = 1000.0 * kBlock / kRate;
    state.counters["onset_ms"] = 1000.0 * double(frames) / kRate;
    state.counters["buffer_ms"] = blockMs;
    state.counters["worst_ms"] = 1000.0 * double(frames) / kRate + 2 * blockMs;
}
BENCHMARK(ToneOnToFirstAudibleSample)->Unit(benchmark::kMicrosecond);

void RenderBlock(benchmark::State& state) {
    PulledAudio machine;
    auto synth = platform::OpenFluidSynthDevice(machine);
    for (const uint32_t note : {45u, 48u, 50u, 52u}) synth->ShortMsg(0x640091 | note << 8);
    std::vector<float> block(2 * kBlock);
    for (auto _ : state) {
        machine.source->Render(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    // Processor seconds per second of sound.
    state.counters["cpu_per_audio"] =
        benchmark::Counter(double(kBlock) / kRate, benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(RenderBlock)->Unit(benchmark::kMicrosecond);

class OnSim {
public:
    OnSim() {
        // A benchmark polls for as long as it needs: no test's time limit.
        sim.budgetMs = UINT64_MAX;
        platform::SetMachine(&sim);
        platform::Events().Reset();
        winmouse2::unit = {};
    }
    ~OnSim() {
        platform::Events().Reset();
        platform::SetMachine(nullptr);
    }
    platform::SimSystem sim;
};

void Poll(benchmark::State& state) {
    OnSim on;
    int32_t buttons = 0, count = 0, x = 0, y = 0;
    for (auto _ : state) {
        on.sim.SleepMs(1);  // the answer phase sleeps 1 ms before each poll
        winmouse2::ReadButtonPress(0, buttons, count, x, y);
        benchmark::DoNotOptimize(platform::timeGetTime());
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(Poll)->Unit(benchmark::kNanosecond);

void WaitKeyPass(benchmark::State& state) {
    OnSim on;
    platform::TApplication application;
    platform::Application = &application;
    on.sim.KeyDown(0, 255);  // the last code scanned: every pass scans all 251
    for (auto _ : state) benchmark::DoNotOptimize(winmouse2::WaitKey());
    platform::Application = nullptr;
}
BENCHMARK(WaitKeyPass)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
