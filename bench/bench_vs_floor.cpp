// The game's costs side by side with a bare SDL2 program's (bench_floor), in
// one run on private X servers (Xvfb at 640 x 480, and at 3840 x 2160 for the
// scaled figures) with SDL's disk audio driver writing to /dev/null in real
// time: each figure beside its goal and the floor's.
//
//   exec to the intro's first picture on screen (a copy of the game runs from
//     an empty folder with demo.avi and its modules beside it), against the
//     floor's exec to its first frame on screen; then where each program's
//     start-up goes, step by step, as bench_probe (preloaded into both) saw it
//   start to the speed menu, the intro's own play (first picture to its
//     window's unmapping) left out
//   CPU while the speed menu waits and during an answer phase once the cue's
//     tone has rung out, 1 to 2 s into level 1's answer at slow speed (processor time
//     of all threads, /proc/<pid>/task/*/schedstat), the game's thread and the
//     audio thread apart
//   the gaps between gatherings of input in the answer phase (median, p99,
//     worst), on a quiet server and on one that another client keeps reading
//     the whole screen back
//   one Present and one palette update, wall and CPU, without the blank's
//     wait, at 640 x 480 and 3840 x 2160
//     (at 3840 x 2160 also beside the floor scaling by sharp-bilinear in
//     SDL's two passes, which the floor's own nearest scaling spares it)
//   the caption pause, a cue's lit time and the answer limit as seen on the
//     screen, at 3840 x 2160 against 640 x 480
//   peak memory (VmHWM), and the decoder process's beside it
//   the peak level of one pad's tone and of the win fanfare (disk driver)
//   note-on to the tone's first sample at a PipeWire null sink
//
// Run from the build folder: bench/bench_vs_floor [--runs N] [--game PROGRAM]
// (another build of the game, to compare) [--sound-only] (the sound server's
// figure alone)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/pipewire_latency.h"
#include "bench/probe.h"
#include "bench/x_watch.h"
#include "e2e/harness.h"
#include "machines/fluidsynth/fluidsynth_device.h"
#include "machines/sdl/sdl_system.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kFrameMs = 1000.0 / 60;

double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void Sleep(int ms) {
    std::this_thread::sleep_for(milliseconds(ms));
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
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

// The probe's file, mapped here and named to the program it is preloaded into.
class Probe {
public:
    explicit Probe(const std::string& library) : library_(library) {
        char path[] = "/tmp/morvane_probe_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) throw std::runtime_error("no probe file");
        path_ = path;
        if (ftruncate(fd, sizeof(bench::ProbeFile)) != 0) throw std::runtime_error("no probe file");
        void* map =
            mmap(nullptr, sizeof(bench::ProbeFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (map == MAP_FAILED) throw std::runtime_error("no probe file");
        file_ = static_cast<bench::ProbeFile*>(map);
    }
    ~Probe() {
        munmap(file_, sizeof(bench::ProbeFile));
        std::remove(path_.c_str());
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Cleared for the next program; its environment.
    std::vector<std::pair<std::string, std::string>> Env() {
        std::memset(static_cast<void*>(file_), 0, sizeof(bench::ProbeFile));
        return {{"SDL_AUDIODRIVER", "disk"},
                {"SDL_DISKAUDIOFILE", "/dev/null"},
                {"MORVANE_PROBE", path_},
                {"LD_PRELOAD", library_}};
    }
    // The last decoder process's peak memory as it ended; 0 before that.
    double DecoderPeakMb() const { return double(file_->decoderPeakKb.load()) / 1024; }
    // The step's time in ms since t0 (the exec), or -1 unseen.
    double At(bench::ProbeMark m, int64_t t0Ns) const {
        const int64_t at = file_->marks[m];
        return at ? double(at - t0Ns) / 1e6 : -1;
    }
    void Record(bool on) {
        if (on) file_->gathers = 0;
        file_->recording = on ? 1 : 0;
    }
    // The gaps between the gatherings recorded, in ms.
    std::vector<double> Gaps() const {
        const uint32_t n = std::min<uint32_t>(file_->gathers.load(), bench::kProbeGathers);
        std::vector<double> gaps;
        for (uint32_t i = 1; i < n; ++i)
            gaps.push_back(double(file_->gatherNs[i] - file_->gatherNs[i - 1]) / 1e6);
        return gaps;
    }

private:
    std::string library_, path_;
    bench::ProbeFile* file_ = nullptr;
};

using Marks = std::array<double, bench::kProbeMarks>;

Marks Read(const Probe& probe, int64_t t0Ns) {
    Marks m{};
    for (int i = 0; i < bench::kProbeMarks; ++i) m[i] = probe.At(bench::ProbeMark(i), t0Ns);
    return m;
}

// ---- the screen ----

bool Near(e2e::Rgb8 a, e2e::Rgb8 b) {
    return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

bool AnyWhite(const e2e::Image& image) {
    for (const e2e::Rgb8& p : image.pixels)
        if (p == e2e::Rgb8{255, 255, 255}) return true;
    return false;
}

// Where the game's 640 x 480 pixels are on a screen: in the 4:3 middle,
// scaled; the intro's window is unscaled in the screen's middle.
struct Place {
    int width = 640, height = 480;
    double Scale() const { return std::min(width / 640.0, height / 480.0); }
    int X(double gx) const { return int((width - 640 * Scale()) / 2 + (gx + 0.5) * Scale()); }
    int Y(double gy) const { return int((height - 480 * Scale()) / 2 + (gy + 0.5) * Scale()); }
    int IntroX(int gx) const { return (width - 640) / 2 + gx; }
    int IntroY(int gy) const { return (height - 480) / 2 + gy; }
};

// The pads' centres with their lit and dim colours.
struct PadProbe {
    int x, y;
    e2e::Rgb8 lit, dim;
};
constexpr PadProbe kPadProbes[] = {{245, 125, {0, 0, 255}, {0, 0, 160}},
                                   {395, 125, {0, 255, 0}, {0, 160, 0}},
                                   {245, 275, {0, 255, 255}, {0, 160, 160}},
                                   {395, 275, {255, 0, 255}, {160, 0, 160}}};

// Which pad shows lit (1 to 4), or 0.
int LitPad(bench::ScreenWatch& w, const Place& at) {
    for (int i = 0; i < 4; ++i) {
        const PadProbe& p = kPadProbes[i];
        const e2e::Image px = w.Read(at.X(p.x), at.Y(p.y), 1, 1);
        if (!px.pixels.empty() && Near(px.pixels[0], p.lit)) return i + 1;
    }
    return 0;
}

// ---- the game and the floor ----

struct Run {
    double firstPicture = -1, menu = -1, introMs = 0, memoryMb = 0, decoderMb = 0;
    double captionPause = -1, litTime = -1, answerTime = -1;
    ThreadTimes menuCpu, answerCpu;
    std::vector<double> gaps;
    Marks marks{};
};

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

// One game to level 1's answer phase and its loss when nobody answers. Busy:
// the gatherings are timed while another client reads the screen back, and
// nothing else is measured.
Run RunGame(e2e::XServer& x, Probe& probe, const std::string& game, const std::string& folder,
            bool busy) {
    Run r;
    const Place at{x.Width(), x.Height()};
    bench::ScreenWatch watch(x.DisplayName());
    const int64_t t0Ns = NowNs();
    const auto t0 = Clock::now();
    auto p = x.Launch({{game}, folder, probe.Env(), false});
    // demo.avi's first picture shows the top left pad dim.
    r.firstPicture = watch.WaitFor(
        t0, at.IntroX(245), at.IntroY(125), 1, 1,
        [](const e2e::Image& i) {
            return Near(i.pixels[0], {0, 0, 160});
        },
        5000);
    const double gone =
        r.firstPicture < 0 ? -1 : WaitForWindowState(x, p->Pid(), "Video Intro", false, t0, 20000);
    r.marks = Read(probe, t0Ns);
    if (gone >= 0) {
        // "Select Speed:" in white across (264, 100) to (370, 116).
        const double menu = watch.WaitFor(t0, at.X(264), at.Y(100), at.X(372) - at.X(264),
                                          at.Y(118) - at.Y(100), AnyWhite, 25000);
        r.introMs = gone - r.firstPicture;
        r.menu = menu < 0 ? -1 : menu - r.introMs;
    }
    if (r.menu < 0) {  // never reached the menu: nothing of it to measure
        r.memoryMb = PeakMemoryMb(p->Pid());
        p->Stop(milliseconds(500));
        return r;
    }
    Sleep(300);  // settle
    if (!busy) r.menuCpu = CpuPercent(p->Pid(), 4000);
    // Slow speed, start, level 1's caption and its one cue.
    x.TapKey("1");
    Sleep(300);
    x.MovePointer(at.X(600), at.Y(440));
    const auto t1 = Clock::now();
    // The press starts the game; the button is let go once the caption shows,
    // which a click's hold would otherwise hide from the watch.
    x.Button(1, true);
    // "Level:1" at (510, 50).
    const double caption = watch.WaitFor(t1, at.X(510), at.Y(50), at.X(560) - at.X(510),
                                         at.Y(66) - at.Y(50), AnyWhite, 5000);
    x.Button(1, false);
    int pad = 0;
    double lit = -1;
    while (caption >= 0 && MsSince(t1) < 5000 && !(pad = LitPad(watch, at))) {
    }
    if (pad) lit = MsSince(t1);
    const PadProbe& probeAt = kPadProbes[std::max(pad, 1) - 1];
    const double dim =
        !pad ? -1
             : watch.WaitFor(
                   t1, at.X(probeAt.x), at.Y(probeAt.y), 1, 1,
                   [&](const e2e::Image& i) { return Near(i.pixels[0], probeAt.dim); }, 5000);
    if (dim < 0) {
        p->Stop(milliseconds(500));
        return r;
    }
    r.captionPause = lit - caption;
    r.litTime = dim - lit;
    // The answer phase, once its wait has begun after the cue's delay.
    Sleep(300);
    probe.Record(true);
    if (busy) {
        bench::BusyReader reader(x.DisplayName());
        Sleep(1700);
    } else {
        Sleep(700);  // the cue's tone rings out for about a second
        r.answerCpu = CpuPercent(p->Pid(), 1000);
    }
    probe.Record(false);
    r.gaps = probe.Gaps();
    if (!busy) {
        // The time runs out: the loss screen, black where the pad was.
        const double lost = watch.WaitFor(
            t1, at.X(probeAt.x), at.Y(probeAt.y), 1, 1,
            [](const e2e::Image& i) { return Near(i.pixels[0], {}); }, 8000);
        r.answerTime = lost < 0 ? -1 : lost - dim;
    }
    r.memoryMb = PeakMemoryMb(p->Pid());
    r.decoderMb = probe.DecoderPeakMb();
    p->Stop(milliseconds(500));
    return r;
}

struct FloorRun {
    Run run;
    std::vector<double> busyGaps;
};

FloorRun RunFloor(e2e::XServer& x, Probe& probe, const std::string& floor) {
    FloorRun f;
    Run& r = f.run;
    bench::ScreenWatch watch(x.DisplayName());
    const int64_t t0Ns = NowNs();
    const auto t0 = Clock::now();
    auto menu = x.Launch({{floor, "menu"}, "", probe.Env(), true});
    r.firstPicture = watch.WaitFor(
        t0, x.Width() / 2, x.Height() / 2, 1, 1,
        [](const e2e::Image& i) {
            return Near(i.pixels[0], {0, 200, 0});
        },
        5000);
    menu->ReadLine(milliseconds(5000));
    r.marks = Read(probe, t0Ns);
    Sleep(300);
    r.menuCpu = CpuPercent(menu->Pid(), 4000);
    r.memoryMb = PeakMemoryMb(menu->Pid());
    menu->Stop(milliseconds(500));
    auto answer = x.Launch({{floor, "answer"}, "", probe.Env(), true});
    answer->ReadLine(milliseconds(5000));
    Sleep(300);
    probe.Record(true);
    r.answerCpu = CpuPercent(answer->Pid(), 1000);
    probe.Record(false);
    r.gaps = probe.Gaps();
    probe.Record(true);
    {
        bench::BusyReader reader(x.DisplayName());
        Sleep(1700);
    }
    probe.Record(false);
    f.busyGaps = probe.Gaps();
    answer->Stop(milliseconds(500));
    return f;
}

// ---- in this process ----

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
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

CallCost FloorCallCost(e2e::XServer& x, Probe& probe, const std::string& floor,
                       bool sharp = false) {
    CallCost c;
    std::vector<std::string> args{floor, "present"};
    if (sharp) args.push_back("sharp");
    auto p = x.Launch({args, "", probe.Env(), true});
    p->ReadLine(milliseconds(5000));  // ready
    for (int i = 0; i < 2; ++i) {
        const auto line = p->ReadLine(milliseconds(60000));  // 200 calls at 3840 x 2160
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

const char* Verdict(double game, bool holds) {
    return game < 0 ? "not measured" : holds ? "holds" : "MISSES";
}

void Row(const char* what, double game, double floor, const char* unit, double goalRatio) {
    const double ratio = floor > 0 ? game / floor : 0;
    std::printf("  %-44s %9.2f %9.2f %-4s %6.2f x   goal <= %.2f x  %s\n", what, game, floor, unit,
                ratio, goalRatio, Verdict(game <= 0 || floor <= 0 ? -1 : game, ratio <= goalRatio));
}

void GapRows(const char* server, const std::vector<double>& game,
             const std::vector<double>& floor) {
    const double p99 = Quantile(game, 0.99), worst = Quantile(game, 1.0);
    std::printf(
        "  gaps between gatherings, %-19s %5.2f / %5.2f / %5.2f   floor %5.2f / %5.2f / %5.2f ms"
        "   goal p99 <= 2, worst <= 5  %s  (%zu gaps)\n",
        server, Median(game), p99, worst, Median(floor), Quantile(floor, 0.99),
        Quantile(floor, 1.0), Verdict(game.empty() ? -1 : p99, p99 <= 2 && worst <= 5),
        game.size());
}

template <class F>
double MedianOf(const std::vector<Run>& runs, F field) {
    std::vector<double> v;
    for (const Run& r : runs)
        if (field(r) >= 0) v.push_back(field(r));
    return Median(v);
}

void PrintSteps(const char* who, const std::vector<Run>& runs,
                const std::vector<std::pair<bench::ProbeMark, const char*>>& steps) {
    std::printf("\nStart-up of %s, step by step (ms since exec, median of %zu; bench_probe):\n",
                who, runs.size());
    for (const auto& [mark, what] : steps) {
        const double ms = MedianOf(runs, [mark = mark](const Run& r) { return r.marks[mark]; });
        if (ms >= 0)
            std::printf("  %-62s %7.1f\n", what, ms);
        else
            std::printf("  %-62s %7s\n", what, "-");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string game;
    bool soundOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sound-only") == 0) soundOnly = true;
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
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
    // the modules it loads, which it looks for beside itself.
    char folder[] = "/tmp/morvane_bench_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string gameDir = game.substr(0, game.find_last_of('/'));
    const std::string copy = std::string(folder) + "/morvane";
    std::filesystem::copy_file(game, copy);
    for (const char* beside : {"demo.avi", "morvane-decoder", "libmorvane_synth.so"})
        if (std::filesystem::exists(gameDir + "/" + beside))
            std::filesystem::copy_file(gameDir + "/" + beside, std::string(folder) + "/" + beside);
    game = copy;
    try {
        Probe probe(here + "/libbench_probe.so");
        e2e::XServer x({});
        setenv("DISPLAY", x.DisplayName().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        if (soundOnly) {
            bench::PrintPipeWireLatency(floor);
            std::filesystem::remove_all(folder);
            return 0;
        }
        std::vector<Run> games, busyGames, floors;
        std::vector<double> gameGaps, busyGameGaps, floorGaps, busyFloorGaps;
        for (int i = 0; i < runs; ++i) {
            games.push_back(RunGame(x, probe, game, folder, false));
            const FloorRun f = RunFloor(x, probe, floor);
            floors.push_back(f.run);
            busyGames.push_back(RunGame(x, probe, game, folder, true));
            gameGaps.insert(gameGaps.end(), games.back().gaps.begin(), games.back().gaps.end());
            busyGameGaps.insert(busyGameGaps.end(), busyGames.back().gaps.begin(),
                                busyGames.back().gaps.end());
            floorGaps.insert(floorGaps.end(), f.run.gaps.begin(), f.run.gaps.end());
            busyFloorGaps.insert(busyFloorGaps.end(), f.busyGaps.begin(), f.busyGaps.end());
        }
        const CallCost gc = GameCallCost(), fc = FloorCallCost(x, probe, floor);

        // The scaled figures on a screen of 3840 x 2160.
        std::vector<Run> games4k;
        CallCost gc4k, fc4k, fc4kSharp;
        {
            e2e::XServer x4k({.width = 3840, .height = 2160});
            setenv("DISPLAY", x4k.DisplayName().c_str(), 1);
            for (int i = 0; i < runs; ++i)
                games4k.push_back(RunGame(x4k, probe, game, folder, false));
            gc4k = GameCallCost();
            fc4k = FloorCallCost(x4k, probe, floor);
            fc4kSharp = FloorCallCost(x4k, probe, floor, true);
            setenv("DISPLAY", x.DisplayName().c_str(), 1);
        }

        std::printf("bench_vs_floor: Xvfb 640x480 (and 3840x2160), disk audio, median of %d runs\n",
                    runs);
        std::printf("  %-44s %9s %9s\n", "", "game", "floor");
        auto m = [&](auto field, const char* what, const char* unit, double goal) {
            Row(what, MedianOf(games, field), MedianOf(floors, field), unit, goal);
        };
        const double first = MedianOf(games, [](const Run& r) { return r.firstPicture; });
        const double floorFirst = MedianOf(floors, [](const Run& r) { return r.firstPicture; });
        std::printf("  %-44s %9.1f %9.1f %-4s %6.2f x   goal <= 2.00 x  %s\n",
                    "exec to first picture on screen (intro's)", first, floorFirst, "ms",
                    first / floorFirst, Verdict(first, first <= 2 * floorFirst));
        // A waiting figure with its two threads beneath it.
        auto cpu = [&](ThreadTimes Run::*phase, const char* what) {
            m([phase](const Run& r) { return (r.*phase).all; }, what, "%", 1.05);
            const std::pair<const char*, double ThreadTimes::*> parts[] = {
                {"  of which the game's thread", &ThreadTimes::main},
                {"  of which the audio thread", &ThreadTimes::audio}};
            for (const auto& [label, part] : parts) {
                auto get = [phase, part](const Run& r) { return (r.*phase).*part; };
                std::printf("  %-44s %9.2f %9.2f %-4s\n", label, MedianOf(games, get),
                            MedianOf(floors, get), "%");
            }
        };
        cpu(&Run::menuCpu, "CPU, speed menu waiting");
        cpu(&Run::answerCpu, "CPU, answer phase waiting");
        GapRows("quiet server", gameGaps, floorGaps);
        GapRows("server kept busy", busyGameGaps, busyFloorGaps);
        Row("Present, wall", gc.presentWall, fc.presentWall, "ms", 1.2);
        Row("Present, CPU", gc.presentCpu, fc.presentCpu, "ms", 1.2);
        Row("palette update, wall", gc.paletteWall, fc.paletteWall, "ms", 1.2);
        Row("palette update, CPU", gc.paletteCpu, fc.paletteCpu, "ms", 1.2);
        Row("Present at 3840x2160, wall", gc4k.presentWall, fc4k.presentWall, "ms", 1.2);
        Row("Present at 3840x2160, CPU", gc4k.presentCpu, fc4k.presentCpu, "ms", 1.2);
        Row("palette update at 3840x2160, wall", gc4k.paletteWall, fc4k.paletteWall, "ms", 1.2);
        // The floor scales by nearest, uneven pixels included; beside it, what a
        // bare program pays for the game's sharp-bilinear through SDL's renderer.
        std::printf("  %-44s %9.2f %9.2f %-4s %6.2f x   (no goal)\n",
                    "  floor by sharp-bilinear in two passes, wall", gc4k.presentWall,
                    fc4kSharp.presentWall, "ms", gc4k.presentWall / fc4kSharp.presentWall);
        const std::pair<const char*, double Run::*> timings[] = {
            {"caption pause to the cue lit (750 + 30)", &Run::captionPause},
            {"a cue's lit time (150 + blanks)", &Run::litTime},
            {"the cue's end to the loss (250 + 2200)", &Run::answerTime}};
        std::printf("  %-44s %9s %9s\n", "on screen", "3840x2160", "640x480");
        for (const auto& [what, field] : timings) {
            const double big =
                MedianOf(games4k, [field = field](const Run& r) { return r.*field; });
            const double small =
                MedianOf(games, [field = field](const Run& r) { return r.*field; });
            std::printf(
                "  %-44s %9.1f %9.1f ms   %+6.1f ms  goal within %.1f ms  %s\n", what, big, small,
                big - small, kFrameMs,
                Verdict(big < 0 || small < 0 ? -1 : big, std::fabs(big - small) <= kFrameMs));
        }
        const double menu = MedianOf(games, [](const Run& r) { return r.menu; });
        std::printf("  %-44s %9.1f %9s %-4s %9s   goal <= 300 ms  %s\n", "start to menu less intro",
                    menu, "", "ms", "", Verdict(menu, menu <= 300));
        std::printf("  %-44s %9.1f\n", "  the intro, first picture to unmapped (left out)",
                    MedianOf(games, [](const Run& r) { return r.introMs; }));
        const double mem = MedianOf(games, [](const Run& r) { return r.memoryMb; });
        const double floorMem = MedianOf(floors, [](const Run& r) { return r.memoryMb; });
        std::printf("  %-44s %9.1f %9.1f %-4s %+6.1f MB  goal <= +30 MB  %s\n", "peak memory", mem,
                    floorMem, "MB", mem - floorMem, Verdict(mem, mem - floorMem <= 30));
        std::printf("  %-44s %9.1f\n", "  the decoder process's, while the intro plays",
                    MedianOf(games, [](const Run& r) { return r.decoderMb; }));
        PrintSteps(
            "the game", games,
            {{bench::kLibrariesLoaded, "libraries loaded and initialised (main begins)"},
             {bench::kSdlInitBegin, "SDL_Init begins"},
             {bench::kSdlInitEnd, "SDL_Init ends (video, X connection)"},
             {bench::kDecoderLoadBegin, "decoder process: started"},
             {bench::kDecoderLoadEnd, "decoder process: its libraries loaded"},
             {bench::kFirstWindowMade, "intro's window made"},
             {bench::kDemoOpened, "demo.avi opened"},
             {bench::kFirstWindowShown, "intro's window shown"},
             {bench::kFirstPicture, "a picture put on the intro window once demo.avi is open"},
             {bench::kSynthLoadBegin, "synthesiser module: load begins"},
             {bench::kSynthLoadEnd, "synthesiser module: loaded"},
             {bench::kSoundfontBegin, "soundfont: load begins"},
             {bench::kSoundfontEnd, "soundfont: loaded"},
             {bench::kAudioOpenBegin, "audio device: open begins"},
             {bench::kAudioOpenEnd, "audio device: open"},
             {bench::kFontSetupBegin, "fontconfig: set-up begins"},
             {bench::kFontSetupEnd, "fontconfig: set up"},
             {bench::kFirstRenderPresent, "the game's display: first frame presented"}});
        std::printf("  %-62s %7.1f\n", "intro's first picture seen on the screen", first);
        PrintSteps("the floor", floors,
                   {{bench::kLibrariesLoaded, "libraries loaded and initialised (main begins)"},
                    {bench::kSdlInitBegin, "SDL_Init begins"},
                    {bench::kSdlInitEnd, "SDL_Init ends (video, X connection)"},
                    {bench::kFirstWindowMade, "window made"},
                    {bench::kFirstRenderPresent, "first frame presented"},
                    {bench::kAudioOpenBegin, "audio device: open begins"},
                    {bench::kAudioOpenEnd, "audio device: open"}});
        std::printf("  %-62s %7.1f\n", "first frame seen on the screen", floorFirst);
        std::fflush(stdout);
        PrintLoudness();
        bench::PrintPipeWireLatency(here + "/bench_floor");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_vs_floor: %s\n", e.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
