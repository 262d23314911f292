// bench_probe: preloaded (LD_PRELOAD) into the game or the floor by
// bench_vs_floor, with MORVANE_PROBE naming a file of a ProbeFile's size. It
// stands between the program and the few library calls that mark its
// start-up, notes when each first happened, and times the program's
// gatherings of input while the benchmark asks it to; the program itself is
// unchanged. Without MORVANE_PROBE it only passes the calls on.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bench/probe.h"

namespace {

bench::ProbeFile* probe = nullptr;

int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Mark(bench::ProbeMark m) {
    if (!probe) return;
    auto* slot = reinterpret_cast<std::atomic<int64_t>*>(&probe->marks[m]);
    int64_t unseen = 0;
    slot->compare_exchange_strong(unseen, NowNs());
}

void NoteDecoderPeak() {
    char status[4096];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    const ssize_t n = read(fd, status, sizeof status - 1);
    close(fd);
    if (n <= 0) return;
    status[n] = '\0';
    if (const char* hwm = std::strstr(status, "VmHWM:")) probe->decoderPeakKb = std::atoll(hwm + 6);
}

__attribute__((constructor)) void Attach() {
    const char* path = std::getenv("MORVANE_PROBE");
    if (!path) return;
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void* map = mmap(nullptr, sizeof(bench::ProbeFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) return;
    probe = static_cast<bench::ProbeFile*>(map);
    // The game's decoder process inherits the probe: its libraries loaded is
    // the decoder ready for its file.
    const bool decoder = std::strcmp(program_invocation_short_name, "morvane-decoder") == 0;
    Mark(decoder ? bench::kDecoderLoadEnd : bench::kLibrariesLoaded);
    if (decoder) atexit(NoteDecoderPeak);
}

// The next definition of name: the library's own, also where that library
// was loaded only into a module's own scope (then found through soname).
template <typename F>
F Next(const char* name, const char* soname = nullptr) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f && soname) {
        if (void* lib = dlopen(soname, RTLD_NOW | RTLD_NOLOAD)) f = dlsym(lib, name);
    }
    if (!f) std::abort();
    return reinterpret_cast<F>(f);
}

// The calls of libraries the program is linked with, looked up as the probe
// loads: a lookup on the first call would wait for the loader's lock
// while a module loads on another thread, and time the probe instead of the
// program. A call before that (from another library's constructor) looks up
// on the call; a lookup that finds nothing (a child the program starts
// inherits the probe, and need not have these libraries) waits for a call.
template <typename F>
class Early {
public:
    constexpr explicit Early(const char* name) : name_(name) {}
    void Resolve() const {
        f_.store(reinterpret_cast<F>(dlsym(RTLD_NEXT, name_)), std::memory_order_relaxed);
    }
    F operator*() const {
        F f = f_.load(std::memory_order_relaxed);
        if (!f) f_.store(f = Next<F>(name_), std::memory_order_relaxed);
        return f;
    }

private:
    const char* name_;
    mutable std::atomic<F> f_{nullptr};
};

constinit const Early<int (*)(uint32_t)> realSdlInit("SDL_Init");
constinit const Early<void* (*)(const char*, int, int, int, int, uint32_t)> realSdlCreateWindow(
    "SDL_CreateWindow");
constinit const Early<int (*)(void*, const void*, void*, void*)> realSdlUpperBlitScaled(
    "SDL_UpperBlitScaled");
constinit const Early<int (*)(void*)> realSdlUpdateWindowSurface("SDL_UpdateWindowSurface");
constinit const Early<void (*)(void*)> realSdlRenderPresent("SDL_RenderPresent");
constinit const Early<uint32_t (*)(const char*, int, const void*, void*, int)>
    realSdlOpenAudioDevice("SDL_OpenAudioDevice");
constinit const Early<int (*)(void*, int, int, uint32_t, uint32_t)> realSdlPeepEvents(
    "SDL_PeepEvents");
constinit const Early<void* (*)(const char*, int)> realDlopen("dlopen");

__attribute__((constructor)) void ResolveEarly() {
    realSdlInit.Resolve();
    realSdlCreateWindow.Resolve();
    realSdlUpperBlitScaled.Resolve();
    realSdlUpdateWindowSurface.Resolve();
    realSdlRenderPresent.Resolve();
    realSdlOpenAudioDevice.Resolve();
    realSdlPeepEvents.Resolve();
    realDlopen.Resolve();
}

bool EndsWith(const char* s, const char* tail) {
    const size_t n = std::strlen(s), m = std::strlen(tail);
    return n >= m && std::strcmp(s + n - m, tail) == 0;
}

void NoteOpen(const char* path) {
    if (path && EndsWith(path, "/demo.avi")) Mark(bench::kDemoOpened);
}

int ModeOf(int flags, va_list& args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, int) : 0;
}

thread_local bool blitted = false;
thread_local int lastPeek = 0;

}  // namespace

extern "C" {

int SDL_Init(uint32_t flags) {
    const auto next = *realSdlInit;
    Mark(bench::kSdlInitBegin);
    const int r = next(flags);
    Mark(bench::kSdlInitEnd);
    return r;
}

void* SDL_CreateWindow(const char* title, int x, int y, int w, int h, uint32_t flags) {
    const auto next = *realSdlCreateWindow;
    void* window = next(title, x, y, w, h, flags);
    Mark(bench::kFirstWindowMade);
    return window;
}

// The start of SDL_Surface, which SDL keeps stable.
struct SurfaceHead {
    uint32_t flags;
    void* format;
    int w, h, pitch;
    void* pixels;
};

// Whether a 32-bit picture shows anything but black, on a coarse grid.
bool ShowsSomething(const SurfaceHead& s) {
    if (!s.pixels || s.w <= 0 || s.h <= 0) return false;
    for (int y = s.h / 16; y < s.h; y += s.h / 8 + 1)
        for (int x = s.w / 16; x < s.w; x += s.w / 8 + 1)
            if (static_cast<const uint32_t*>(s.pixels)[size_t(y) * (s.pitch / 4) + x] & 0xFFFFFF)
                return true;
    return false;
}

int SDL_UpperBlitScaled(void* src, const void* srcRect, void* dst, void* dstRect) {
    const auto next = *realSdlUpperBlitScaled;
    blitted = src && ShowsSomething(*static_cast<const SurfaceHead*>(src));
    return next(src, srcRect, dst, dstRect);
}

int SDL_UpdateWindowSurface(void* window) {
    const auto next = *realSdlUpdateWindowSurface;
    const int r = next(window);
    Mark(bench::kFirstWindowShown);
    if (blitted && probe && probe->marks[bench::kDemoOpened]) Mark(bench::kFirstPicture);
    blitted = false;
    return r;
}

void SDL_RenderPresent(void* renderer) {
    const auto next = *realSdlRenderPresent;
    next(renderer);
    Mark(bench::kFirstRenderPresent);
}

uint32_t SDL_OpenAudioDevice(const char* device, int capture, const void* want, void* have,
                             int changes) {
    const auto next = *realSdlOpenAudioDevice;
    Mark(bench::kAudioOpenBegin);
    const uint32_t id = next(device, capture, want, have, changes);
    Mark(bench::kAudioOpenEnd);
    return id;
}

int SDL_PeepEvents(void* events, int count, int action, uint32_t minType, uint32_t maxType) {
    const auto next = *realSdlPeepEvents;
    constexpr int kGetEvent = 2;  // SDL_GETEVENT
    if (probe && action == kGetEvent && lastPeek <= 0 && probe->recording.load()) {
        const uint32_t i = probe->gathers.fetch_add(1);
        probe->gatherNs[i % bench::kProbeGathers] = NowNs();
    }
    const int r = next(events, count, action, minType, maxType);
    if (action == kGetEvent) lastPeek = r;
    return r;
}

int FcInit() {
    static const auto next = Next<int (*)()>("FcInit", "libfontconfig.so.1");
    Mark(bench::kFontSetupBegin);
    const int r = next();
    Mark(bench::kFontSetupEnd);
    return r;
}

int fluid_synth_sfload(void* synth, const char* file, int reset) {
    static const auto next =
        Next<int (*)(void*, const char*, int)>("fluid_synth_sfload", "libfluidsynth.so.3");
    Mark(bench::kSoundfontBegin);
    const int r = next(synth, file, reset);
    Mark(bench::kSoundfontEnd);
    return r;
}

void* dlopen(const char* file, int mode) {
    const auto next = *realDlopen;
    const bool synth = file && EndsWith(file, "/libmorvane_synth.so");
    if (synth) Mark(bench::kSynthLoadBegin);
    void* handle = next(file, mode);
    if (synth) Mark(bench::kSynthLoadEnd);
    return handle;
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    static const auto next = Next<decltype(&posix_spawn)>("posix_spawn");
    if (EndsWith(path, "/morvane-decoder")) Mark(bench::kDecoderLoadBegin);
    return next(pid, path, actions, attributes, argv, envp);
}

// Every way into open(2) notes the file and passes the call on as it came; a
// second argument marks the variants that take a folder descriptor first.
#define MORVANE_PROBE_OPEN(name, ...)                                                           \
    int name(__VA_OPT__(int dir, ) const char* path, int flags, ...) {                          \
        static const auto next = Next<int (*)(__VA_OPT__(int, ) const char*, int, ...)>(#name); \
        va_list args;                                                                           \
        va_start(args, flags);                                                                  \
        const int mode = ModeOf(flags, args);                                                   \
        va_end(args);                                                                           \
        NoteOpen(path);                                                                         \
        return next(__VA_OPT__(dir, ) path, flags, mode);                                       \
    }
MORVANE_PROBE_OPEN(open)
MORVANE_PROBE_OPEN(open64)
MORVANE_PROBE_OPEN(openat, at)
MORVANE_PROBE_OPEN(openat64, at)
#undef MORVANE_PROBE_OPEN

}  // extern "C"
