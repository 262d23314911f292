// The floor the game's costs are compared with: a bare SDL2 program doing only
// what the game must do. It opens a full-screen window at the screen's bounds
// with a 640 x 480 streaming texture, and the audio device the game opens
// (48 kHz, stereo floats, 256 frames) rendering silence, shows one frame and
// writes "ready" on stdout. Then, by its argument:
//   menu     sleep 1 ms, pump events, read the queue, read 251 key states, for ever
//   answer   sleep 1 ms, pump events, read the queue, read the buttons and the
//            clock, for ever
// (the queue as the game must read it, for a close request or a key)
//   present  time 200 presents and 200 palette updates (lock, convert through
//            the palette, copy, present) and print wall and CPU ms per call
#include <SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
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
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
};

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
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) return 1;
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    Screen s;
    s.window = SDL_CreateWindow("floor", bounds.x, bounds.y, bounds.w, bounds.h,
                                SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
    s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    if (!s.window || !s.renderer || !s.texture) return 1;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 256;
    want.callback = Silence;
    const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio) SDL_PauseAudioDevice(audio, 0);
    for (int i = 0; i < 256; ++i) s.palette[i] = 0xFF000000u | Uint32(i) << 8;  // greens
    std::memset(s.pixels.data(), 200, s.pixels.size());
    s.Show();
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
