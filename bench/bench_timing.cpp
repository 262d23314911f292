// How exactly the game's timed waits hold on the real machine, and what the
// answer phase costs. A timed program: every figure is measured on the real
// clock (steady_clock) and printed as min / median / p99 / max in
// milliseconds, with its goal where it has one.
//
//   1. platform::Sleep(30), the tone lead before a pad lights.
//   2. Unit1::WaitMs(150), the lit time of a press.
//   3. The game's own answer wait (Unit1::AwaitPress) run to a limit of
//      1100 ms with no press: its real length, overshoot, polls, and the CPU
//      it used (getrusage, % of one core; RUSAGE_SELF counts the audio thread
//      too, RUSAGE_THREAD the game's thread alone), and the X requests it sent
//      on SDL's connection (XNextRequest before and after) with the game's
//      confinement held, per poll.
//   4. How long a pad is visibly lit by PlayCue and EchoPress: from the
//      presentation that first shows its lit colour to the one that first
//      shows it dim again, each taken when the machine's Present or
//      UpdatePalette returns (both wait for the vertical blank).
//   5. Note-on to the first rendered sample: from a ToneOn to the return of
//      the audio callback's render that holds the tone's first sample.
//   6. A real press to the note-on: an XTest button press on a pad, through
//      the X server, SDL and the game's answer wait, to EchoPress's note-on
//      reaching the synthesiser (needs an X display).
//
// Runs the game's own routines on platform::SdlSystem, with Form1 made as the
// program makes it and its port opened as FormCreate opens it after the intro,
// so the synth renders into the audio device as in a game (--silent closes the
// port first).
//
// Run, from the source folder, on a private X server of a free number:
//   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null scripts/on-xvfb.sh
//   build/default/bench/bench_timing
// or without one:
//   SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy build/default/bench/bench_timing
// Options: --reps-scale F (multiplies every repetition count), --silent.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/application.h"
#include "framework/app/winapi.h"
#include "game/game_flow.h"
#include "game/level_loop.h"
#include "game/pads.h"
#include "input/winmouse2.h"
#include "machines/fluidsynth/fluidsynth_device.h"
#include "machines/sdl/sdl_system.h"
#include "shell/program.h"
#include "tones/tones.h"
#include "unit1/Form1.h"
#include "unit1/Unit1.h"
#include "unit1/UseCursor.h"
#include "unit1/clock.h"

// Last: Xlib's macros (None, Bool) would clash with the names above.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0, Clock::time_point t1) {
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

struct Stats {
    double min = 0, median = 0, p99 = 0, max = 0;
    size_t n = 0;
};

Stats Summarise(std::vector<double> v) {
    Stats s;
    s.n = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const size_t m = v.size() / 2;
    s.median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    s.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    return s;
}

Stats Print(const char* what, const std::vector<double>& values) {
    const Stats s = Summarise(values);
    std::printf("  %-48s min %8.3f  median %8.3f  p99 %8.3f  max %8.3f  (n=%zu)\n", what, s.min,
                s.median, s.p99, s.max, s.n);
    return s;
}

void Goal(const char* what, bool holds) {
    std::printf("    goal: %-68s %s\n", what, holds ? "holds" : "MISSES");
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// The synthesiser's messages and renders, timed: when the last note-on was
// sent, and how long after it the audio callback rendered its first sample.
class TimedMidi : public platform::MidiDevice, public platform::AudioSource {
public:
    void ShortMsg(uint32_t message) override {
        if ((message & 0xF0) == 0x90 && (message >> 16 & 0x7F) != 0) {
            noteOnNs = NowNs();
            awaitingOnset = true;
        }
        real->ShortMsg(message);
    }
    void Reset() override { real->Reset(); }
    void Render(float* stereo, int frames) override {
        source->Render(stereo, frames);
        if (!awaitingOnset) return;
        for (int i = 0; i < 2 * frames; ++i) {
            if (std::fabs(stereo[i]) > 1e-4f) {
                onsets.push_back(double(NowNs() - noteOnNs) / 1e6);
                awaitingOnset = false;
                return;
            }
        }
    }

    std::unique_ptr<platform::MidiDevice> real;
    platform::AudioSource* source = nullptr;
    std::atomic<int64_t> noteOnNs{0};
    std::atomic<bool> awaitingOnset{false};
    std::vector<double> onsets;  // under the audio lock
};

// Forwards every call to the real machine; notes when each presentation is
// asked for and when it is shown, with the colour of one watched entry.
class TimedSystem : public platform::System {
    struct Forward : platform::MidiDevice {
        explicit Forward(TimedMidi& timed) : to(timed) {}
        void ShortMsg(uint32_t message) override { to.ShortMsg(message); }
        void Reset() override { to.Reset(); }
        TimedMidi& to;
    };

public:
    struct Shown {
        bool present;  // else a palette update
        Clock::time_point called, returned;
        platform::Rgb watched;
    };

    explicit TimedSystem(platform::System& real) : real_(real) {}

    uint8_t watchedEntry = 0;
    std::vector<Shown> log;

    uint32_t TickMs() override { return real_.TickMs(); }
    void SleepMs(uint32_t ms) override {
        ++sleeps;
        real_.SleepMs(ms);
    }
    int sleeps = 0;
    void BeginTimerPeriod(uint32_t ms) override { real_.BeginTimerPeriod(ms); }
    void EndTimerPeriod(uint32_t ms) override { real_.EndTimerPeriod(ms); }

    platform::WindowId CreateWindow(const platform::WindowSettings& settings) override {
        return real_.CreateWindow(settings);
    }
    void SetWindowBorder(platform::WindowId window, platform::WindowBorder border) override {
        real_.SetWindowBorder(window, border);
    }
    void ShowWindow(platform::WindowId window, bool visible) override {
        real_.ShowWindow(window, visible);
    }
    void DestroyWindow(platform::WindowId window) override { real_.DestroyWindow(window); }
    platform::Point WindowOrigin(platform::WindowId window) override {
        return real_.WindowOrigin(window);
    }
    void PresentWindow(platform::WindowId window, const uint32_t* xrgb, int width,
                       int height) override {
        real_.PresentWindow(window, xrgb, width, height);
    }
    void OpenDisplay(int width, int height, platform::WindowId window = 0) override {
        real_.OpenDisplay(width, height, window);
    }
    void CloseDisplay() override { real_.CloseDisplay(); }
    void Present(const uint8_t* pixels, int pitch, const platform::Palette& palette) override {
        const auto t0 = Clock::now();
        real_.Present(pixels, pitch, palette);
        log.push_back({true, t0, Clock::now(), palette[watchedEntry]});
    }
    void UpdatePalette(const platform::Palette& palette) override {
        const auto t0 = Clock::now();
        real_.UpdatePalette(palette);
        log.push_back({false, t0, Clock::now(), palette[watchedEntry]});
    }

    platform::Point ScreenSize() override { return real_.ScreenSize(); }
    platform::Point PointerPosition() override { return real_.PointerPosition(); }
    void WarpPointer(platform::Point p) override { real_.WarpPointer(p); }
    void ConfinePointer(std::optional<platform::Rect> r) override { real_.ConfinePointer(r); }
    void SetCursor(const platform::CursorImage* image) override { real_.SetCursor(image); }

    void PollEvents(std::vector<platform::InputEvent>& out) override { real_.PollEvents(out); }

    bool SetOverlay(const platform::Overlay* overlay) override { return real_.SetOverlay(overlay); }
    bool ShowSystemMessage(const platform::MessageBoxText& what) override {
        return real_.ShowSystemMessage(what);
    }
    std::string ClipboardText() override { return real_.ClipboardText(); }

    bool AttachAudio(platform::AudioSource* source, int& sampleRate) override {
        midi.source = source;
        return real_.AttachAudio(&midi, sampleRate);
    }
    void DetachAudio(platform::AudioSource*) override { real_.DetachAudio(&midi); }
    void LockAudio() override { real_.LockAudio(); }
    void UnlockAudio() override { real_.UnlockAudio(); }

    // The port's device is the timed one; it forwards to the machine's
    // synthesiser, made here so that it renders through AttachAudio above.
    std::unique_ptr<platform::MidiDevice> OpenMidi() override {
        midi.real = platform::OpenFluidSynthDevice(*this);
        return std::make_unique<Forward>(midi);
    }

    TimedMidi midi;

private:
    platform::System& real_;
};

double CpuMs(int who) {
    rusage u{};
    getrusage(who, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

int Reps(int base, double scale) {
    return std::max(1, int(base * scale + 0.5));
}

void MeasureSleep(double scale) {
    std::vector<double> real;
    for (int i = 0, n = Reps(100, scale); i < n; ++i) {
        const auto t0 = Clock::now();
        platform::Sleep(30);
        real.push_back(MsSince(t0, Clock::now()));
    }
    Goal("median within 1 ms of 30",
         std::fabs(Print("Sleep(30), real length", real).median - 30) <= 1);
}

void MeasureWaitMs(double scale) {
    std::vector<double> real;
    for (int i = 0, n = Reps(40, scale); i < n; ++i) {
        const auto t0 = Clock::now();
        Unit1::WaitMs(150);
        real.push_back(MsSince(t0, Clock::now()));
    }
    Goal("median within 1 ms of 150",
         std::fabs(Print("WaitMs(150), real length", real).median - 150) <= 1);
}

// The X connection SDL talks on, found through any window of SDL's; none
// when SDL is not on X11.
Display* SdlConnection() {
    for (uint32_t id = 1; id < 64; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
            return info.info.x11.display;
    }
    return nullptr;
}

// The game's own answer wait with nobody pressing, the confinement held as
// the answer phase holds it.
void MeasureAnswerLimit(TimedSystem& timed, double scale) {
    constexpr int32_t kLimit = 1100;
    std::vector<double> real, overshoot, polls, pollPeriod, cpuSelf, cpuThread, requests;
    int pressesSeen = 0;
    winmouse2::SetMouseArea(8, 624, 8, 464);
    Display* x11 = SdlConnection();
    int32_t x = 0, y = 0;
    Unit1::unit.AnswerLimit = 200;
    Unit1::AwaitPress(x, y);  // the board's first showing handled, not measured
    Unit1::unit.AnswerLimit = kLimit;
    for (int i = 0, n = Reps(8, scale); i < n; ++i) {
        const int sleeps0 = timed.sleeps;
        const unsigned long requests0 = x11 ? XNextRequest(x11) : 0;
        const double self0 = CpuMs(RUSAGE_SELF), thread0 = CpuMs(RUSAGE_THREAD);
        const auto t0 = Clock::now();
        if (Unit1::AwaitPress(x, y)) ++pressesSeen;
        const double ms = MsSince(t0, Clock::now());
        const int p = timed.sleeps - sleeps0;  // every poll sleeps first
        if (x11) requests.push_back(double(XNextRequest(x11) - requests0) / p);
        const double self = CpuMs(RUSAGE_SELF) - self0, thread = CpuMs(RUSAGE_THREAD) - thread0;
        real.push_back(ms);
        overshoot.push_back(ms - kLimit);
        polls.push_back(p);
        pollPeriod.push_back(ms / p);
        cpuSelf.push_back(100.0 * self / ms);
        cpuThread.push_back(100.0 * thread / ms);
    }
    Goal("median within 1 ms of 1100",
         std::fabs(Print("answer limit 1100, real length", real).median - kLimit) <= 1);
    Print("answer limit 1100, overshoot", overshoot);
    Print("polls per limit (count)", polls);
    Print("poll period", pollPeriod);
    Print("CPU, RUSAGE_SELF, % of one core", cpuSelf);
    Print("CPU, RUSAGE_THREAD (game thread), % of one core", cpuThread);
    if (x11) {
        Goal("none", Print("X requests per poll, confinement held (count)", requests).max == 0);
    } else {
        std::printf("  (SDL is not on X11: X requests per poll not measured)\n");
    }
    if (pressesSeen) std::printf("  (%d runs were ended by a press)\n", pressesSeen);
}

// One cue or echo per repetition, the four pads in turn.
void MeasureLit(TimedSystem& timed, const char* name, void (*show)(uint8_t), double scale) {
    std::vector<double> lit, leadIn, whole;
    int unmatched = 0;
    for (int i = 0, n = Reps(24, scale); i < n; ++i) {
        const uint8_t pad = uint8_t(i % 4 + 1);
        const Unit1::Pad& p = Unit1::kPads[pad - 1];
        timed.watchedEntry = p.index;
        timed.log.clear();
        const auto t0 = Clock::now();
        show(pad);
        const auto t1 = Clock::now();
        const auto on =
            std::find_if(timed.log.begin(), timed.log.end(),
                         [&](const TimedSystem::Shown& s) { return s.watched == p.lit; });
        const auto off = std::find_if(
            on, timed.log.end(), [&](const TimedSystem::Shown& s) { return s.watched == p.dim; });
        if (on == timed.log.end() || off == timed.log.end()) {
            ++unmatched;
            continue;
        }
        lit.push_back(MsSince(on->returned, off->returned));
        leadIn.push_back(MsSince(t0, on->returned));
        whole.push_back(MsSince(t0, t1));
    }
    std::string label = std::string(name) + ", pad visibly lit";
    const Stats shown = Print(label.c_str(), lit);
    // Each end is taken when its call wakes at the blank, some 0.1 ms late
    // either way: the worst phase of the blank shows exactly two frames more.
    Goal("150 ms to 150 ms + two frames (183.3 ms) within 0.5 ms, min to max",
         shown.n && shown.min >= 150 - 1 && shown.max <= 150 + 2 * 1000.0 / 60 + 0.5);
    label = std::string(name) + ", call to lit shown";
    Print(label.c_str(), leadIn);
    label = std::string(name) + ", whole call";
    Print(label.c_str(), whole);
    if (unmatched) std::printf("  (%d %s calls showed no lit-then-dim pair)\n", unmatched, name);
}

// A tone on a silent synthesiser, at a random phase of the audio callback.
void MeasureOnset(TimedSystem& timed, double scale) {
    if (!timed.midi.real) {
        std::printf("  (no synthesiser: note-on to first sample not measured)\n");
        return;
    }
    timed.LockAudio();
    timed.midi.onsets.clear();
    timed.UnlockAudio();
    for (int i = 0, n = Reps(200, scale); i < n; ++i) {
        timed.midi.real->Reset();
        platform::Sleep(12 + i % 6);
        Unit1::ToneOn(Unit1::kPads[i % 4].index);
        platform::Sleep(12);
        Unit1::TonesOff();
    }
    timed.midi.real->Reset();
    timed.LockAudio();
    const std::vector<double> onsets = timed.midi.onsets;
    timed.UnlockAudio();
    const Stats s = Print("note-on to first rendered sample", onsets);
    const double buffer = 1000.0 * 256 / 48000;
    Goal("median at most one audio buffer (5.33 ms); p99 printed", s.n && s.median <= buffer);
}

// XTest presses on pad 1 while the game waits for an answer.
void MeasurePressToNoteOn(TimedSystem& timed, double scale) {
    Display* x = XOpenDisplay(nullptr);
    if (!x || !timed.midi.real) {
        std::printf("  (no X display or no synthesiser: press to note-on not measured)\n");
        if (x) XCloseDisplay(x);
        return;
    }
    const Unit1::Pad& pad = Unit1::kPads[0];
    const int cx = (pad.frameTopLeft.x + pad.frameBottomRight.x) / 2;
    const int cy = (pad.frameTopLeft.y + pad.frameBottomRight.y) / 2;
    winmouse2::MoveMouse(cx, cy);
    Unit1::unit.AnswerLimit = 2000;
    std::vector<double> latency, seen;
    int missed = 0;
    for (int i = 0, n = Reps(30, scale); i < n; ++i) {
        std::atomic<int64_t> pressedNs{0};
        std::thread presser([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(20000 + 137 * i % 1000));
            pressedNs = NowNs();
            XTestFakeButtonEvent(x, 1, True, CurrentTime);
            XFlush(x);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            XTestFakeButtonEvent(x, 1, False, CurrentTime);
            XFlush(x);
        });
        int32_t px = 0, py = 0;
        const bool pressed = Unit1::AwaitPress(px, py);
        const int64_t seenNs = NowNs();
        const uint8_t hit = pressed ? Unit1::PadAt(px, py) : 0;
        if (hit) Unit1::EchoPress(hit);
        presser.join();
        if (!hit) {
            ++missed;
            continue;
        }
        latency.push_back(double(timed.midi.noteOnNs - pressedNs) / 1e6);
        seen.push_back(double(seenNs - pressedNs) / 1e6);
    }
    XCloseDisplay(x);
    const Stats s = Print("X press to note-on at the synthesiser", latency);
    Print("  of which X press to the answer wait's return", seen);
    Goal("median within 2 ms; p99 printed", s.n && s.median <= 2);
    if (missed) std::printf("  (%d presses found no pad)\n", missed);
}

// The board as a game shows it: the display palette from the pictures plus
// the game's entries, the board drawn and presented, the cross cursor.
void SetUpBoard(Unit1::TForm1& form) {
    Unit1::PrepareScreen(form);
    Graph::TPgraph& g = *Unit1::unit.Pgraph;
    g.SetBackColor(g.PaletteColor(Unit1::kBlackEntry));
    g.ClearScreen();
    g.SetDrawColor(g.PaletteColor(Unit1::kWhiteEntry));
    Unit1::DrawBoard();
    g.SetFill(1, 0, 1);
    g.ShowScreen();
    Unit1::UseCursor(1);
    winmouse2::MoveMouse(600, 440);  // off the board, out of the pads' way
}

int Run(double scale, bool silent) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("SDL_VIDEODRIVER", "dummy", 0);
    platform::SdlSystem sdl;
    TimedSystem timed(sdl);
    platform::SetMachine(&timed);
    {
        platform::TApplication application;
        platform::Application = &application;
        application.Initialize();
        // Form1 as the program makes it, without its intro: only the port's opening.
        Unit1::Form1 = new Unit1::TForm1(&application);
        application.MainForm = Unit1::Form1;
        Unit1::Form1->mout1->SetActive(true);
        Unit1::TForm1& form = *Unit1::Form1;
        if (silent) form.mout1->SetActive(false);
        form.DXDraw1->OnInitialize = nullptr;  // the game itself must not start
        form.DXDraw1->Initialize();
        SetUpBoard(form);

        const char* video = std::getenv("SDL_VIDEODRIVER");
        std::printf("bench_timing: video %s, renderer %s, %s blank pacing, MIDI port %s\n",
                    video && *video ? video : (display ? display : "default"),
                    sdl.RendererName().c_str(), sdl.SelfPaced() ? "own 60 Hz" : "renderer's",
                    form.mout1->Active() ? "open (synth rendering)" : "closed (silent)");
        std::printf("All figures in ms unless noted.\n");

        MeasureSleep(scale);
        MeasureWaitMs(scale);
        MeasureAnswerLimit(timed, scale);
        MeasureLit(timed, "PlayCue", Unit1::PlayCue, scale);
        MeasureLit(timed, "EchoPress", Unit1::EchoPress, scale);
        MeasureOnset(timed, scale);
        MeasurePressToNoteOn(timed, scale);
        std::fflush(stdout);
    }
    shell::EndProgram();
    platform::SetMachine(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    double scale = 1.0;
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--silent") == 0) {
            silent = true;
        } else if (std::strcmp(argv[i], "--reps-scale") == 0 && i + 1 < argc) {
            scale = std::max(0.01, std::atof(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--reps-scale F] [--silent]\n", argv[0]);
            return 2;
        }
    }
    try {
        return Run(scale, silent);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_timing: %s\n", e.what());
        return 1;
    }
}
