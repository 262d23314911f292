// The floor the game's costs are compared with: a bare SDL2 program doing only
// what the game must do. It opens a borderless window at the screen's bounds
// with the renderer the game's display takes there (SDL's software renderer up
// to 2560 x 1600, else OpenGL) and a 640 x 480 streaming texture drawn into
// the screen's 4:3 middle, shows one frame, then opens the audio device the
// game opens (48 kHz, stereo floats, 256 frames) rendering silence and writes
// "ready" on stdout. Then, by its argument:
//   menu     sleep 1 ms, pump events, read the queue, read 251 key states, for ever
//   answer   sleep 1 ms, pump events, read the queue, read the buttons and the
//            clock, for ever
// (the queue as the game must read it, for a close request or a key)
//   present  time 200 presents and 200 palette updates (lock, convert through
//            the palette, copy, present) and print wall and CPU ms per call;
//            with "sharp" after it, sharp-bilinear the way SDL's renderer
//            allows (nearest into a texture of the next whole multiple, then
//            linear to the middle), for comparison beside the game's only
// or, with no window, by the sound server alone:
//   tone     a 220 Hz tone from the next callback on after each line "on" on
//            stdin, silence after "off"
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

void Silence(void*, Uint8* stream, int len) {
    std::memset(stream, 0, size_t(len));
}

struct Screen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Rect middle{};                 // 4:3, as large as the screen allows
    SDL_Texture* prescaled = nullptr;  // sharp-bilinear's whole multiple, if asked for
    std::vector<Uint8> pixels = std::vector<Uint8>(size_t(kWidth) * kHeight);
    Uint32 palette[256] = {};

    void Show() {
        void* out = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture, nullptr, &out, &pitch) != 0) return;
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out) + y * pitch);
            const Uint8* in = &pixels[size_t(y) * kWidth];
            for (int x = 0; x < kWidth; ++x) row[x] = palette[in[x]];
        }
        SDL_UnlockTexture(texture);
        if (prescaled) {
            SDL_SetRenderTarget(renderer, prescaled);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_RenderCopy(renderer, prescaled, nullptr, &middle);
        } else {
            SDL_RenderCopy(renderer, texture, nullptr, &middle);
        }
        SDL_RenderPresent(renderer);
    }
};

SDL_AudioSpec AudioSpec(SDL_AudioCallback callback) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 256;
    want.callback = callback;
    return want;
}

std::atomic<bool> toneOn{false};

void Tone(void*, Uint8* stream, int len) {
    static double phase = 0;
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = len / int(2 * sizeof(float));
    const bool on = toneOn.load();
    for (int i = 0; i < frames; ++i) {
        const float v = on ? float(0.25 * std::sin(phase)) : 0.0f;
        phase = on ? phase + 2 * M_PI * 220 / 48000 : 0;
        out[2 * i] = out[2 * i + 1] = v;
    }
}

// The sound server alone: a tone on request.
int Sound() {
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
    SDL_AudioSpec want = AudioSpec(Tone), have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device) return 1;
    SDL_PauseAudioDevice(device, 0);
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) toneOn = line == "on";
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 0;
}

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

void TimePresents(Screen& s) {
    using Clock = std::chrono::steady_clock;
    constexpr int kCalls = 200;
    for (int which = 0; which < 2; ++which) {
        const double cpu0 = CpuMs();
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            if (which == 0) {
                for (size_t p = 0; p < s.pixels.size(); ++p) s.pixels[p] = Uint8(p * 7 + i);
            } else {
                s.palette[45] = 0xFF000000u | Uint32(i & 0xFF);
            }
            s.Show();
        }
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::printf("%s %.4f %.4f\n", which == 0 ? "present" : "palette", wall / kCalls,
                    (CpuMs() - cpu0) / kCalls);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "menu";
    if (std::strcmp(mode, "tone") == 0) return Sound();
    // As the game's windows: SDL would otherwise load OpenGL to draw a window's surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    Screen s;
    s.window =
        SDL_CreateWindow("floor", bounds.x, bounds.y, bounds.w, bounds.h, SDL_WINDOW_BORDERLESS);
    const bool software = int64_t{bounds.w} * bounds.h <= int64_t{2560} * 1600;
    s.renderer = SDL_CreateRenderer(s.window, -1,
                                    software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  kWidth, kHeight);
    if (!s.window || !s.renderer || !s.texture) return 1;
    const int scaled = std::min(bounds.w * kHeight, bounds.h * kWidth);  // 4:3 width * 480
    s.middle.w = scaled / kHeight;
    s.middle.h = scaled / kWidth;
    s.middle.x = (bounds.w - s.middle.w) / 2;
    s.middle.y = (bounds.h - s.middle.h) / 2;
    if (argc > 2 && std::strcmp(argv[2], "sharp") == 0) {
        const int k = (s.middle.w + kWidth - 1) / kWidth;
        s.prescaled = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, kWidth * k, kHeight * k);
        if (!s.prescaled) return 1;
        SDL_SetTextureScaleMode(s.prescaled, SDL_ScaleModeLinear);
    }
    for (int i = 0; i < 256; ++i) s.palette[i] = 0xFF000000u | Uint32(i) << 8;  // greens
    std::memset(s.pixels.data(), 200, s.pixels.size());
    s.Show();
    SDL_AudioSpec want = AudioSpec(Silence), have{};
    SDL_AudioDeviceID audio = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio) SDL_PauseAudioDevice(audio, 0);
    std::printf("ready\n");
    std::fflush(stdout);

    if (std::strcmp(mode, "present") == 0) {
        TimePresents(s);
    } else {
        const bool menu = std::strcmp(mode, "menu") == 0;
        unsigned sink = 0;
        for (;;) {
            SDL_Delay(1);
            SDL_PumpEvents();
            SDL_Event e;
            while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
                sink += e.type;
            if (menu) {
                const Uint8* keys = SDL_GetKeyboardState(nullptr);
                for (int k = 5; k <= 255; ++k) sink += keys[k];
            } else {
                sink += SDL_GetMouseState(nullptr, nullptr) + SDL_GetTicks();
            }
            if (sink == 0xFFFFFFFFu) std::printf(" ");
        }
    }
    if (audio) SDL_CloseAudioDevice(audio);
    SDL_Quit();
    return 0;
}
