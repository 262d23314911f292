// What the intro costs and how well its picture keeps to its sound, on the
// real machine. A timed program on the real clock (steady_clock):
//
//   1. The game's demo.avi played through TMediaPlayer as the intro plays it
//      (the loop pumps, then sleeps 10 ms): the cost of each pump that
//      presented a picture (decoding, scaling to 640 x 480, presenting into a
//      frame buffer that stands in for the window), min / median / max in ms.
//   2. A 10-second test file of numbered pictures (each tells its number in greys)
//      over a steady tone, written by the media writer: the same costs, and
//      the drift between the picture shown and the sound the audio device has
//      been given (picture time - sound time, in ms; positive: the picture is
//      ahead), at the last picture and its largest size over the file.
//
// Run, from the build folder:
//   SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy bench/bench_media
//   SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null bench/bench_media
// Option: a path to play instead of the game's demo.avi.
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "framework/app/application.h"
#include "framework/media/media_player.h"
#include "machines/sdl/sdl_system.h"
#include "media_writer/media_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFps = 25;
constexpr int kToneFrames = 10 * kFps;
constexpr int kRate = 48000;

// The real machine, counting the sound its device is given: the frames up to
// the last one that is not silent in each block (a short block is an underrun).
class CountingMachine : public platform::SdlSystem {
public:
    using SdlSystem::SdlSystem;
    bool AttachAudio(platform::AudioSource* source, int& sampleRate) override {
        counter_.inner = source;
        counter_.given = 0;
        if (!SdlSystem::AttachAudio(&counter_, sampleRate)) return false;
        rate = sampleRate;
        return true;
    }
    void DetachAudio(platform::AudioSource* source) override {
        if (source == counter_.inner) SdlSystem::DetachAudio(&counter_);
    }
    double SoundMs() const { return rate > 0 ? 1000.0 * double(counter_.given) / rate : 0; }
    int rate = 0;

private:
    struct Counter : platform::AudioSource {
        void Render(float* stereo, int frames) override {
            inner->Render(stereo, frames);
            int last = frames;
            while (last > 0 && stereo[2 * last - 1] == 0.0f && stereo[2 * last - 2] == 0.0f) --last;
            given += last;
        }
        platform::AudioSource* inner = nullptr;
        std::atomic<int64_t> given{0};
    } counter_;
};

struct Display : platform::VideoDisplay {
    explicit Display(CountingMachine& m) : machine(m) {}
    void PresentVideo(platform::Point, const uint32_t* xrgb, int width, int height) override {
        window.assign(xrgb, xrgb + static_cast<size_t>(width) * height);
        const auto level = [&](int x) {
            return static_cast<int>(window[static_cast<size_t>(height / 2) * width + x] & 0xFF) /
                   16;
        };
        shown.push_back({16 * level(width / 4) + level(3 * width / 4), machine.SoundMs()});
    }
    struct Shown {
        int number;
        double soundMs;
    };
    CountingMachine& machine;
    std::vector<uint32_t> window;
    std::vector<Shown> shown;
};

// Picture i of the test file tells its number in two greys, i / 16 on the left
// half and i % 16 on the right, in steps of 16; the sound is a tone.
std::string WriteToneFile() {
    const std::string path = "/tmp/bench_media_" + std::to_string(::getpid()) + ".avi";
    platform::MediaWriter writer(path, {640, 480, kFps, kRate});
    std::vector<uint32_t> picture(640 * 480);
    std::vector<float> tone(2 * kRate / kFps);
    for (int i = 0; i < kToneFrames; ++i) {
        const auto grey = [](int digit) {
            const uint32_t v = static_cast<uint32_t>(16 * digit + 8);
            return v << 16 | v << 8 | v;
        };
        for (int y = 0; y < 480; ++y) {
            std::fill_n(picture.begin() + y * 640, 320, grey(i / 16));
            std::fill_n(picture.begin() + y * 640 + 320, 320, grey(i % 16));
        }
        writer.AddFrame(picture.data());
        for (int j = 0; j < kRate / kFps; ++j) {
            const double t = double(i * (kRate / kFps) + j) / kRate;
            tone[2 * j] = tone[2 * j + 1] = static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * t));
        }
        writer.AddSound(tone.data(), kRate / kFps);
    }
    writer.Finish();
    return path;
}

void PrintCosts(const char* what, std::vector<double> v) {
    if (v.empty()) {
        std::printf("  %-44s no pictures\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("  %-44s min %7.3f  median %7.3f  max %7.3f ms  (n=%zu)\n", what, v.front(),
                v[v.size() / 2], v.back(), v.size());
}

struct Run {
    std::vector<double> costs;
    std::vector<Display::Shown> shown;
    double wallMs = 0;
    bool successful = false;
};

Run Play(CountingMachine& machine, platform::TApplication& app, const std::string& path) {
    Display display(machine);
    auto* player = new platform::TMediaPlayer(&app);
    Run run;
    bool ended = false;
    player->OnNotify = [&](platform::TObject*) {
        ended = true;
        run.successful = player->NotifyValue() == platform::nvSuccessful;
    };
    player->Display = &display;
    player->FileName = path;
    player->Open();
    player->DisplayRect = {0, 0, 640, 480};
    player->SetNotify(true);
    player->SetWait(false);
    const auto t0 = Clock::now();
    player->Play();
    while (!ended) {
        const size_t before = display.shown.size();
        const auto p0 = Clock::now();
        app.ProcessMessages();
        const auto p1 = Clock::now();
        if (display.shown.size() > before)
            run.costs.push_back(std::chrono::duration<double, std::milli>(p1 - p0).count());
        if (!ended) machine.SleepMs(10);
    }
    run.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    run.shown = display.shown;
    player->Free();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        CountingMachine machine;
        platform::SetMachine(&machine);
        platform::TApplication app;
        platform::Application = &app;

        const std::string demo = argc > 1 ? argv[1] : MORVANE_DEMO_AVI;
        std::printf("%s\n", demo.c_str());
        const Run intro = Play(machine, app, demo);
        std::printf("  %zu pictures in %.0f ms, %s; audio device at %d Hz\n", intro.shown.size(),
                    intro.wallMs, intro.successful ? "ended successful" : "ended otherwise",
                    machine.rate);
        PrintCosts("pump that decoded and presented a picture", intro.costs);

        const std::string tone = WriteToneFile();
        std::printf("test file: %d numbered pictures at %d/s over a tone\n", kToneFrames, kFps);
        const Run test = Play(machine, app, tone);
        std::remove(tone.c_str());
        std::printf("  %zu pictures in %.0f ms, %s\n", test.shown.size(), test.wallMs,
                    test.successful ? "ended successful" : "ended otherwise");
        PrintCosts("pump that decoded and presented a picture", test.costs);
        if (machine.rate > 0 && !test.shown.empty()) {
            double worst = 0;
            for (const auto& s : test.shown) {
                const double drift = s.number * 1000.0 / kFps - s.soundMs;
                if (std::fabs(drift) > std::fabs(worst)) worst = drift;
            }
            const auto& last = test.shown.back();
            std::printf(
                "  drift picture - sound at the last picture (%d): %+.1f ms; largest %+.1f ms\n",
                last.number, last.number * 1000.0 / kFps - last.soundMs, worst);
        } else {
            std::printf("  no audio device: no drift to measure\n");
        }
        platform::Application = nullptr;
        platform::SetMachine(nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_media: %s\n", e.what());
        return 1;
    }
    return 0;
}
