// What bench_probe (preloaded into a program bench_vs_floor starts) records
// of that program, in a file both map: when each start-up step first
// happened, and when each gathering of input happened while asked to record.
#pragma once

#include <atomic>
#include <cstdint>

namespace bench {

// Steps of start-up, in CLOCK_MONOTONIC nanoseconds; 0 until seen.
enum ProbeMark : int {
    kLibrariesLoaded,  // every library the program links loaded and initialised
    kSdlInitBegin,
    kSdlInitEnd,
    kFirstWindowMade,
    kDecoderLoadBegin,  // the decoder process's spawn
    kDecoderLoadEnd,    // its libraries loaded and initialised
    kSynthLoadBegin,    // the synthesiser module's dlopen
    kSynthLoadEnd,
    kDemoOpened,        // demo.avi's first open()
    kFirstWindowShown,  // the first window surface put on the screen
    kFirstPicture,    // the first window surface with a picture not all black once demo.avi is open
    kFontSetupBegin,  // fontconfig's FcInit
    kFontSetupEnd,
    kSoundfontBegin,  // fluid_synth_sfload
    kSoundfontEnd,
    kAudioOpenBegin,  // SDL_OpenAudioDevice
    kAudioOpenEnd,
    kFirstRenderPresent,  // a renderer's first frame shown
    kProbeMarks
};

inline constexpr int kProbeGathers = 1 << 16;

struct ProbeFile {
    int64_t marks[kProbeMarks];
    // The decoder process's peak resident memory, in kB, as it ended; 0 until then.
    std::atomic<int64_t> decoderPeakKb;
    // Set by the benchmark: while non-zero each gathering of input (the first
    // read of the SDL event queue after it was found empty) is timed.
    std::atomic<uint32_t> recording;
    std::atomic<uint32_t>
        gathers;  // how many were timed; the next goes to gatherNs[gathers % size]
    int64_t gatherNs[kProbeGathers];
};

}  // namespace bench
