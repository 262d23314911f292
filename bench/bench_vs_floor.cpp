// The game's costs side by side with a bare SDL2 program's (bench_floor), in
// one run on one private X server (Xvfb, 640 x 480) with SDL's disk audio
// driver writing to /dev/null in real time: ratios, which hold on a noisy
// machine, and the absolute figures beside them.
//
//   start to first window and to the speed menu on screen, the intro left out
//     (a copy of the game runs from an empty folder with demo.avi beside it;
//     the time from the intro window's mapping to its unmapping, watched on X,
//     is subtracted), against the floor's first frame on screen;
//     then where the game's start-up goes, step by step, in this process (the
//     decoders load on a thread of their own while the machine sets up)
//   CPU while the speed menu waits and during an answer phase once the cue's
//     tone has rung out, 1 to 2 s into level 1's answer at slow speed (processor time
//     of all threads, /proc/<pid>/task/*/schedstat), the game's thread and the
//     audio thread apart
//   one Present and one palette update, wall and CPU, without the blank's wait
//   peak memory (VmHWM)
//   the peak level of one pad's tone and of the win fanfare (disk driver)
//
// Run from the build folder: bench/bench_vs_floor [--runs N] [--game PROGRAM]
// (another build of the game, to compare; the breakdown is always this one's)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "game/game_flow.h"
#include "graph/Graph.h"
#include "platform/app/application.h"
#include "platform/app/events.h"
#include "platform/fluidsynth/fluidsynth_device.h"
#include "platform/media/media_decoder.h"
#include "platform/sdl/sdl_system.h"
#include "unit1/Form1.h"
#include "unit1/Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

void Sleep(int ms) {
    std::this_thread::sleep_for(milliseconds(ms));
}

// ---- processes ----

struct ThreadTimes {
    double all = 0, main = 0, audio = 0;  // ms of processor time
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ThreadTimes Times(pid_t pid) {
    ThreadTimes t;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return t;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = dir + "/" + e->d_name;
        const double ms = std::atof(ReadWhole(task + "/schedstat").c_str()) / 1e6;
        const std::string comm = ReadWhole(task + "/comm");
        t.all += ms;
        if (std::to_string(pid) == e->d_name) t.main += ms;
        if (comm.find("disk") != std::string::npos || comm.find("SDLAudio") == 0) t.audio += ms;
    }
    closedir(d);
    return t;
}

// Processor use over the next ms milliseconds, in % of one core.
ThreadTimes CpuPercent(pid_t pid, int ms) {
    const ThreadTimes a = Times(pid);
    const auto t0 = Clock::now();
    Sleep(ms);
    const ThreadTimes b = Times(pid);
    const double wall = MsSince(t0);
    return {100 * (b.all - a.all) / wall, 100 * (b.main - a.main) / wall,
            100 * (b.audio - a.audio) / wall};
}

double PeakMemoryMb(pid_t pid) {
    std::istringstream s(ReadWhole("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(s, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

bool Near(e2e::Rgb8 a, e2e::Rgb8 b) {
    return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

// Polls the screen every millisecond or so until pred holds; ms waited, or -1.
double WaitForScreen(e2e::XServer& x, Clock::time_point t0,
                     const std::function<bool(const e2e::Image&)>& pred, int timeoutMs) {
    while (MsSince(t0) < timeoutMs) {
        const e2e::Image image = x.Capture();
        const double at = MsSince(t0);
        if (pred(image)) return at;
        Sleep(1);
    }
    return -1;
}

// "Select Speed:" in white across (264, 100) to (370, 116).
bool MenuShown(const e2e::Image& image) {
    for (int y = 100; y < 118; ++y)
        for (int x = 264; x < 372; ++x)
            if (image.At(x, y) == e2e::Rgb8{255, 255, 255}) return true;
    return false;
}

// The pads' centres and their lit colours.
struct PadProbe {
    int x, y;
    e2e::Rgb8 lit;
};
constexpr PadProbe kPadProbes[] = {{245, 125, {0, 0, 255}},
                                   {395, 125, {0, 255, 0}},
                                   {245, 275, {0, 255, 255}},
                                   {395, 275, {255, 0, 255}}};

bool AnyPadLit(const e2e::Image& image) {
    for (const PadProbe& p : kPadProbes)
        if (Near(image.At(p.x, p.y), p.lit)) return true;
    return false;
}

struct Run {
    double firstWindow = -1, menu = -1, introMs = 0, memoryMb = 0;
    ThreadTimes menuCpu, answerCpu;
};

std::vector<std::pair<std::string, std::string>> DiskAudio() {
    return {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}};
}

// Polls X every millisecond or so until the process's window of that title is
// mapped (shown) or not (!shown); ms since t0, or -1.
double WaitForWindowState(e2e::XServer& x, pid_t pid, const std::string& title, bool shown,
                          Clock::time_point t0, int timeoutMs) {
    while (MsSince(t0) < timeoutMs) {
        const bool mapped = x.WaitForWindow(pid, milliseconds(0), title).has_value();
        const double at = MsSince(t0);
        if (mapped == shown) return at;
        Sleep(1);
    }
    return -1;
}

Run RunGame(e2e::XServer& x, const std::string& game, const std::string& folder, int sampleMs) {
    Run r;
    const auto t0 = Clock::now();
    auto p = x.Launch({{game}, folder, DiskAudio(), false});
    // The intro plays demo.avi and closes by itself; the time it is up is left
    // out: start to the intro's window mapped, plus its unmapping to the menu.
    r.firstWindow = WaitForWindowState(x, p->Pid(), "Video Intro", true, t0, 5000);
    const double gone =
        r.firstWindow < 0 ? -1 : WaitForWindowState(x, p->Pid(), "Video Intro", false, t0, 20000);
    if (gone >= 0) {
        const double menu = WaitForScreen(x, t0, MenuShown, 25000);
        r.introMs = gone - r.firstWindow;
        r.menu = menu < 0 ? -1 : menu - r.introMs;
    }
    if (r.menu < 0) {  // never reached the menu: nothing of it to measure
        r.memoryMb = PeakMemoryMb(p->Pid());
        p->Stop(milliseconds(500));
        return r;
    }
    Sleep(300);  // settle
    r.menuCpu = CpuPercent(p->Pid(), sampleMs);
    // Slow speed, start, and the answer phase after level 1's one cue.
    x.TapKey("1");
    Sleep(300);
    x.MovePointer(600, 440);
    x.Click();
    const auto t1 = Clock::now();
    if (WaitForScreen(x, t1, AnyPadLit, 5000) >= 0 &&
        WaitForScreen(x, t1, [](const e2e::Image& i) { return !AnyPadLit(i); }, 5000) >= 0) {
        Sleep(1000);  // the cue's tone rings out for about a second
        r.answerCpu = CpuPercent(p->Pid(), std::min(sampleMs, 1000));
    }
    r.memoryMb = PeakMemoryMb(p->Pid());
    p->Stop(milliseconds(500));
    return r;
}

Run RunFloor(e2e::XServer& x, const std::string& floor, int sampleMs) {
    Run r;
    const auto t0 = Clock::now();
    auto menu = x.Launch({{floor, "menu"}, "", DiskAudio(), true});
    if (x.WaitForWindow(menu->Pid(), milliseconds(5000))) r.firstWindow = MsSince(t0);
    r.menu = WaitForScreen(
        x, t0, [](const e2e::Image& i) { return Near(i.At(320, 240), {0, 200, 0}); }, 5000);
    Sleep(300);
    r.menuCpu = CpuPercent(menu->Pid(), sampleMs);
    r.memoryMb = PeakMemoryMb(menu->Pid());
    menu->Stop(milliseconds(500));
    auto answer = x.Launch({{floor, "answer"}, "", DiskAudio(), true});
    answer->ReadLine(milliseconds(5000));
    Sleep(300);
    r.answerCpu = CpuPercent(answer->Pid(), std::min(sampleMs, 1000));
    answer->Stop(milliseconds(500));
    return r;
}

// ---- in this process ----

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

// The program's own start-up steps, each timed, up to the title's text on screen.
void PrintStartupBreakdown() {
    std::printf("\nStart-up, step by step (ms, in this process):\n");
    const auto t0 = Clock::now();
    {
        // Going out of scope waits for the load.
        platform::SynthLoad load(platform::ChosenSoundfont(), platform::kUsualSampleRate);
    }
    std::printf("  %-62s %7.1f\n", "(soundfont load alone, for comparison)", MsSince(t0));
    const auto t1 = Clock::now();
    try {
        platform::OpenMediaStream("");  // loads the decoders, fails, unloads them
    } catch (const platform::EMCIDeviceError&) {
    }
    std::printf("  %-62s %7.1f\n", "(decoder module load and unload alone, for comparison)",
                MsSince(t1));
    auto step = [t = Clock::now()](const char* what) mutable {
        std::printf("  %-62s %7.1f\n", what, MsSince(t));
        t = Clock::now();
    };
    platform::SdlSystem sdl;
    platform::SetMachine(&sdl);
    step("machine: SDL video, X connection (soundfont load begins)");
    {
        platform::TApplication application;
        platform::Application = &application;
        application.Initialize();
        Unit1::Form1 = new Unit1::TForm1(&application);
        application.MainForm = Unit1::Form1;
        step("Form1");
        Unit1::Form1->mout1->SetActive(true);
        step("port open, as FormCreate opens it after the intro (waits for the soundfont)");
        Unit1::TForm1& form = *Unit1::Form1;
        form.DXDraw1->OnInitialize = nullptr;
        form.DXDraw1->Initialize();
        step("display: window, renderer, first render");
        Unit1::PrepareScreen(form);
        step("game's screen: pointer, device, palette, pages, scores");
        Graph::TPgraph& g = *Unit1::unit.Pgraph;
        g.SelectFont(16, 0, 14);
        g.WriteText(253, 10, "MORVANE by Pelnorx");
        step("font lookup and the title's text");
        g.ShowScreen();
        step("present");
    }
    platform::Application = nullptr;
    Unit1::Form1 = nullptr;
    platform::Events().Reset();
    platform::SetMachine(nullptr);
}

struct CallCost {
    double presentWall = 0, presentCpu = 0, paletteWall = 0, paletteCpu = 0;
};

CallCost GameCallCost() {
    constexpr int kCalls = 200;
    platform::SdlSystem sdl({.waitForBlank = false, .prepareMidi = false});
    sdl.OpenDisplay(640, 480);
    std::vector<uint8_t> frame(640 * 480);
    platform::Palette palette{};
    for (int c = 0; c < 256; ++c) palette[c] = {0, uint8_t(c), 0};
    CallCost c;
    double cpu0 = CpuMs();
    auto t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        for (size_t p = 0; p < frame.size(); ++p) frame[p] = uint8_t(p * 7 + i);
        sdl.Present(frame.data(), 640, palette);
    }
    c.presentWall = MsSince(t0) / kCalls;
    c.presentCpu = (CpuMs() - cpu0) / kCalls;
    cpu0 = CpuMs();
    t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        palette[45].b = uint8_t(i);
        sdl.UpdatePalette(palette);
    }
    c.paletteWall = MsSince(t0) / kCalls;
    c.paletteCpu = (CpuMs() - cpu0) / kCalls;
    return c;
}

CallCost FloorCallCost(e2e::XServer& x, const std::string& floor) {
    CallCost c;
    auto p = x.Launch({{floor, "present"}, "", DiskAudio(), true});
    p->ReadLine(milliseconds(5000));  // ready
    for (int i = 0; i < 2; ++i) {
        const auto line = p->ReadLine(milliseconds(20000));
        if (!line) break;
        char what[16] = {};
        double wall = 0, cpu = 0;
        if (std::sscanf(line->c_str(), "%15s %lf %lf", what, &wall, &cpu) != 3) continue;
        (std::strcmp(what, "present") == 0 ? c.presentWall : c.paletteWall) = wall;
        (std::strcmp(what, "present") == 0 ? c.presentCpu : c.paletteCpu) = cpu;
    }
    p->Wait(milliseconds(2000));
    return c;
}

// Peak level in dBFS of what the machine's synthesiser sent to the disk driver.
double PeakDbfs(const std::function<void(platform::MidiDevice&)>& play) {
    const std::string path = "/tmp/morvane_bench_tones_" + std::to_string(getpid());
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    {
        platform::SdlSystem sdl;
        auto synth = sdl.OpenMidi();
        play(*synth);
        Sleep(300);
    }
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    std::ifstream in(path, std::ios::binary);
    float peak = 0, v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) peak = std::max(peak, std::fabs(v));
    std::remove(path.c_str());
    return 20 * std::log10(std::max(peak, 1e-10f));
}

void PrintLoudness() {
    const double tone = PeakDbfs([](platform::MidiDevice& m) {
        m.ShortMsg(0x642D91);
        Sleep(180);
        m.ShortMsg(0x642D81);
    });
    const double fanfare = PeakDbfs([](platform::MidiDevice& m) {
        for (int strike = 0; strike < 3; ++strike) {
            for (const uint32_t note : {45u, 52u, 48u}) m.ShortMsg(0x640091 | note << 8);
            Sleep(250);
        }
        for (const uint32_t note : {45u, 48u, 50u, 52u}) m.ShortMsg(0x640081 | note << 8);
    });
    std::printf("\nLoudness (%s, disk driver):\n", platform::ChosenSoundfont().c_str());
    std::printf("  one pad's tone, peak   %6.1f dBFS   goal -12 +- 3    %s\n", tone,
                std::fabs(tone + 12) <= 3 ? "holds" : "MISSES");
    std::printf("  win fanfare, peak      %6.1f dBFS   goal below -3    %s\n", fanfare,
                fanfare < -3 ? "holds" : "MISSES");
}

// ---- the table ----

void Row(const char* what, double game, double floor, const char* unit, double goalRatio) {
    const double ratio = floor > 0 ? game / floor : 0;
    const char* verdict = game <= 0 ? "not measured" : ratio <= goalRatio ? "holds" : "MISSES";
    std::printf("  %-40s %9.2f %9.2f %-4s %6.2f x   goal <= %.1f x  %s\n", what, game, floor, unit,
                ratio, goalRatio, verdict);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::string game;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) game = argv[++i];
    }
    const std::string here = [] {
        char path[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        std::string s(path, size_t(std::max<ssize_t>(n, 0)));
        return s.substr(0, s.find_last_of('/'));
    }();
    if (game.empty()) game = here + "/../shell/morvane";
    const std::string floor = here + "/bench_floor";
    // A copy in an empty folder (no hiscores.dat) with the intro it plays and
    // the decoders it plays it with, which it looks for beside itself.
    char folder[] = "/tmp/morvane_bench_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string gameDir = game.substr(0, game.find_last_of('/'));
    const std::string copy = std::string(folder) + "/morvane";
    std::filesystem::copy_file(game, copy);
    for (const char* beside : {"demo.avi", "libmorvane_decoder.so"})
        if (std::filesystem::exists(gameDir + "/" + beside))
            std::filesystem::copy_file(gameDir + "/" + beside, std::string(folder) + "/" + beside);
    game = copy;
    try {
        e2e::XServer x({});
        setenv("DISPLAY", x.DisplayName().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        std::vector<Run> games, floors;
        for (int i = 0; i < runs; ++i) {
            games.push_back(RunGame(x, game, folder, 4000));
            floors.push_back(RunFloor(x, floor, 4000));
        }
        auto median = [](const std::vector<Run>& v, auto field) {
            std::vector<double> values;
            for (const Run& r : v) values.push_back(field(r));
            return Median(values);
        };
        const CallCost gc = GameCallCost(), fc = FloorCallCost(x, floor);

        std::printf("bench_vs_floor: Xvfb 640x480, disk audio, median of %d runs\n", runs);
        std::printf("  %-40s %9s %9s\n", "", "game", "floor");
        auto m = [&](auto field, const char* what, const char* unit, double goal) {
            Row(what, median(games, field), median(floors, field), unit, goal);
        };
        // A waiting figure with its two threads beneath it.
        auto cpu = [&](ThreadTimes Run::*phase, const char* what) {
            m([phase](const Run& r) { return (r.*phase).all; }, what, "%", 1.1);
            const std::pair<const char*, double ThreadTimes::*> parts[] = {
                {"  of which the game's thread", &ThreadTimes::main},
                {"  of which the audio thread", &ThreadTimes::audio}};
            for (const auto& [label, part] : parts) {
                auto get = [phase, part](const Run& r) { return (r.*phase).*part; };
                std::printf("  %-40s %9.2f %9.2f %-4s\n", label, median(games, get),
                            median(floors, get), "%");
            }
        };
        cpu(&Run::menuCpu, "CPU, speed menu waiting");
        cpu(&Run::answerCpu, "CPU, answer phase waiting");
        Row("Present, wall", gc.presentWall, fc.presentWall, "ms", 1.2);
        Row("Present, CPU", gc.presentCpu, fc.presentCpu, "ms", 1.2);
        Row("palette update, wall", gc.paletteWall, fc.paletteWall, "ms", 1.2);
        Row("palette update, CPU", gc.paletteCpu, fc.paletteCpu, "ms", 1.2);
        const double menu = median(games, [](const Run& r) { return r.menu; });
        std::printf("  %-40s %9.1f %9.1f %-4s %6.2f x   goal <= 300 ms  %s\n",
                    "start to menu less intro (floor: 1st frame)", menu,
                    median(floors, [](const Run& r) { return r.menu; }), "ms",
                    menu / median(floors, [](const Run& r) { return r.menu; }),
                    menu < 0 ? "not measured" : menu <= 300 ? "holds" : "MISSES");
        std::printf("  %-40s %9.1f\n", "  the intro, mapped to unmapped (left out)",
                    median(games, [](const Run& r) { return r.introMs; }));
        std::printf("  %-40s %9.1f %9.1f %-4s\n", "start to first window (intro's) mapped",
                    median(games, [](const Run& r) { return r.firstWindow; }),
                    median(floors, [](const Run& r) { return r.firstWindow; }), "ms");
        const double mem = median(games, [](const Run& r) { return r.memoryMb; });
        const double floorMem = median(floors, [](const Run& r) { return r.memoryMb; });
        std::printf("  %-40s %9.1f %9.1f %-4s %+6.1f MB  goal <= +30 MB  %s\n", "peak memory", mem,
                    floorMem, "MB", mem - floorMem, mem - floorMem <= 30 ? "holds" : "MISSES");
        std::fflush(stdout);
        PrintStartupBreakdown();
        PrintLoudness();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_vs_floor: %s\n", e.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
