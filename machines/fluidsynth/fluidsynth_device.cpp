#include "machines/fluidsynth/fluidsynth_device.h"
#include "machines/fluidsynth/loaded_synth.h"

#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace platform {

// FluidSynth's default gain (0.2) leaves one tone near -32 dBFS; this one puts
// a pad's tone of TimGM6mb near -12 dBFS and keeps the win fanfare's three
// notes, struck three times, clear of clipping.
constexpr double kGain = 2.0;

// A rendered block below the smallest step of 16-bit sound (-96 dBFS) with no
// voice left is the end of every tail, reverb included: about 1 s after a
// tone's note-off.
constexpr float kSilence = 1.5e-5f;

namespace {

// FluidSynth's first error on this thread since it was cleared, for the
// player's error box: the later ones tell how it went on failing.
thread_local std::string firstError;

void KeepError(int level, const char* message, void* data) {
    if (firstError.empty() && message) firstError = message;
    fluid_default_log_function(level, message, data);
}

// FluidSynth's chatter is of no use to a player; its errors still reach
// stderr, and the first is kept.
void QuietLog() {
    static const bool once = [] {
        fluid_set_log_function(FLUID_ERR, KeepError, nullptr);
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        return true;
    }();
    (void)once;
}

}  // namespace

std::unique_ptr<LoadedSynth> LoadSynthesiser(const std::string& soundfont, int rate) {
    QuietLog();
    if (access(soundfont.c_str(), R_OK) != 0)
        throw SystemError("The soundfont " + soundfont +
                          " cannot be read: " + std::strerror(errno));
    firstError.clear();
    auto loaded = std::make_unique<LoadedSynth>();
    loaded->settings = new_fluid_settings();
    if (!loaded->settings) throw SystemError("No MIDI synthesiser");
    fluid_settings_setnum(loaded->settings, "synth.sample-rate", rate);
    fluid_settings_setnum(loaded->settings, "synth.gain", kGain);
    loaded->synth = new_fluid_synth(loaded->settings);
    if (!loaded->synth) throw SystemError("No MIDI synthesiser");
    if (fluid_synth_sfload(loaded->synth, soundfont.c_str(), 1) == FLUID_FAILED)
        throw SystemError("The soundfont " + soundfont + " cannot be loaded: " +
                          (firstError.empty() ? "FluidSynth gave no reason" : firstError));
    loaded->rate = rate;
    return loaded;
}

namespace {

float Peak(const float* samples, int count) {
    float peak = 0;
    for (int i = 0; i < count; ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

class FluidSynthDevice : public MidiDevice, public AudioSource {
public:
    explicit FluidSynthDevice(System& audio) : audio_(audio) {}

    ~FluidSynthDevice() override {
        if (attached_) audio_.DetachAudio(this);
    }

    void Open(std::unique_ptr<LoadedSynth> loaded, const std::string& soundfont) {
        int rate = 0;
        if (!audio_.AttachAudio(this, rate)) throw SystemError(audio_.AudioFailure());
        attached_ = true;
        if (rate <= 0) throw SystemError("The sound device gives no sample rate");
        if (loaded->rate != rate) loaded = LoadSynthesiser(soundfont, rate);
        // From here on the audio thread renders it.
        audio_.LockAudio();
        loaded_ = std::move(loaded);
        synth_ = loaded_->synth;
        audio_.UnlockAudio();
    }

    void ShortMsg(uint32_t message) override {
        const int status = static_cast<int>(message & 0xFF);
        const int data1 = static_cast<int>(message >> 8 & 0x7F);
        const int data2 = static_cast<int>(message >> 16 & 0x7F);
        const int channel = status & 0x0F;
        audio_.LockAudio();
        idle_ = false;
        switch (status & 0xF0) {
            case 0x80:
                fluid_synth_noteoff(synth_, channel, data1);
                break;
            case 0x90:
                if (data2 == 0)
                    fluid_synth_noteoff(synth_, channel, data1);
                else
                    fluid_synth_noteon(synth_, channel, data1, data2);
                break;
            case 0xA0:
                fluid_synth_key_pressure(synth_, channel, data1, data2);
                break;
            case 0xB0:
                fluid_synth_cc(synth_, channel, data1, data2);
                break;
            case 0xC0:
                fluid_synth_program_change(synth_, channel, data1);
                break;
            case 0xD0:
                fluid_synth_channel_pressure(synth_, channel, data1);
                break;
            case 0xE0:
                fluid_synth_pitch_bend(synth_, channel, data1 | data2 << 7);
                break;
            default:
                break;  // system messages are not for this device
        }
        audio_.UnlockAudio();
    }

    void Reset() override {
        audio_.LockAudio();
        idle_ = false;
        fluid_synth_system_reset(synth_);
        audio_.UnlockAudio();
    }

    // Audio thread, device lock held. Once every voice and tail has died the
    // synth only computes silence, which the device already holds; the next
    // message wakes it before the following block.
    void Render(float* stereo, int frames) override {
        if (!synth_ || frames <= 0 || idle_) return;
        fluid_synth_write_float(synth_, frames, stereo, 0, 2, stereo, 1, 2);
        idle_ =
            fluid_synth_get_active_voice_count(synth_) == 0 && Peak(stereo, 2 * frames) < kSilence;
    }
    bool Asleep() const override { return idle_ || !synth_; }

private:
    System& audio_;
    bool attached_ = false;
    std::unique_ptr<LoadedSynth> loaded_;
    fluid_synth_t* synth_ = nullptr;
    bool idle_ = false;
};

}  // namespace

std::string ChosenSoundfont() {
    return access(kTimGm6mbSoundfont, R_OK) == 0 ? kTimGm6mbSoundfont : kDefaultSoundfont;
}

std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio) {
    return OpenFluidSynthDevice(audio, ChosenSoundfont());
}

std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio, const std::string& soundfont) {
    return OpenFluidSynthDevice(audio, LoadSynthesiser(soundfont, kUsualSampleRate), soundfont);
}

std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio, std::unique_ptr<LoadedSynth> loaded,
                                                 const std::string& soundfont) {
    auto device = std::make_unique<FluidSynthDevice>(audio);
    device->Open(std::move(loaded), soundfont);
    return device;
}

}  // namespace platform
