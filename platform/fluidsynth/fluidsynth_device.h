// The MIDI synthesiser of the real machine: FluidSynth with the system's General
// MIDI soundfont, rendering into the machine's shared audio output.
#pragma once

#include <future>
#include <memory>
#include <string>

#include "platform/system/system.h"

namespace platform {

// Debian's General MIDI soundfonts: the small one the tones' loudness is set
// for, and the system's default, which another soundfont may take over.
inline constexpr const char* kTimGm6mbSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
inline constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";

// The rate the real machine asks of its audio device; a synth loaded for another
// rate than the device gives is loaded again.
inline constexpr int kUsualSampleRate = 48000;

// TimGM6mb when it is installed, else the system's default.
std::string ChosenSoundfont();

struct LoadedSynth;

// A synthesiser with its soundfont loaded, made on a thread of its own so that
// loading overlaps whatever the program does until the port opens.
class SynthLoad {
public:
    SynthLoad(std::string soundfont, int sampleRate);
    ~SynthLoad();
    SynthLoad(const SynthLoad&) = delete;
    SynthLoad& operator=(const SynthLoad&) = delete;

    const std::string& Soundfont() const { return soundfont_; }
    // Waits for the load; throws its SystemError. Once only.
    std::unique_ptr<LoadedSynth> Take();

private:
    std::string soundfont_;
    std::future<std::unique_ptr<LoadedSynth>> result_;
};

// Throws SystemError when no soundfont, synth or audio device can be had.
std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio);
std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio, const std::string& soundfont);
std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio, SynthLoad& load);

}  // namespace platform
