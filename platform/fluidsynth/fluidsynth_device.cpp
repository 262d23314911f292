/*
 * Plays MIDI messages through FluidSynth into the machine's shared audio output. The caller's
 * thread sends messages while the audio thread renders, and both use synth_ only with the audio
 * lock held. Open attaches first to learn the sample rate, loads the soundfont without the lock,
 * then publishes the finished synth. The factory hands out a device only after Open has succeeded,
 * which ShortMsg and Reset rely on.
 */
#include "platform/fluidsynth/fluidsynth_device.h"

#include <fluidsynth.h>
#include <unistd.h>

namespace platform {

namespace {

// FluidSynth's chatter is of no use to a player; its errors still reach stderr.
void QuietLog() {
    // A static's initialiser runs once, however many devices are opened; a null function silences
    // that level.
    static const bool once = [] {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
        return true;
    }();
    (void)once;
}

class FluidSynthDevice : public MidiDevice, public AudioSource {
public:
    explicit FluidSynthDevice(System& audio) : audio_(audio) {}

    ~FluidSynthDevice() override {
        // Detaching comes first so that the audio thread no longer renders a synth being deleted,
        // and the settings go last because the synth was built from them. The tests allow for an
        // Open that failed halfway.
        if (attached_) audio_.DetachAudio(this);
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    void Open(const std::string& soundfont) {
        if (access(soundfont.c_str(), R_OK) != 0)
            throw SystemError("No General MIDI soundfont at " + soundfont);
        int rate = 0;
        if (!audio_.AttachAudio(this, rate) || rate <= 0) throw SystemError("No audio device");
        // Render may be called from here on; it leaves the buffer alone until synth_ is set.
        attached_ = true;
        settings_ = new_fluid_settings();
        if (!settings_) throw SystemError("No MIDI synthesiser");
        fluid_settings_setnum(settings_, "synth.sample-rate", rate);
        fluid_synth_t* synth = new_fluid_synth(settings_);
        if (!synth) throw SystemError("No MIDI synthesiser");
        if (fluid_synth_sfload(synth, soundfont.c_str(), 1) == FLUID_FAILED) {
            // The destructor only knows synth_, so a synth that failed to load must be deleted
            // here.
            delete_fluid_synth(synth);
            throw SystemError("The soundfont " + soundfont + " cannot be loaded");
        }
        // From here on the audio thread renders it.
        audio_.LockAudio();
        synth_ = synth;
        audio_.UnlockAudio();
    }

    void ShortMsg(uint32_t message) override {
        // The status is the lowest byte and the data bytes follow: 0x00643C90 is a note-on for
        // channel 0, key 60, velocity 100.
        const int status = static_cast<int>(message & 0xFF);
        const int data1 = static_cast<int>(message >> 8 & 0x7F);
        const int data2 = static_cast<int>(message >> 16 & 0x7F);
        const int channel = status & 0x0F;
        audio_.LockAudio();
        switch (status & 0xF0) {
            case 0x80:
                fluid_synth_noteoff(synth_, channel, data1);
                break;
            case 0x90:
                // In MIDI a note-on with velocity 0 means note-off.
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
                // The two 7-bit halves make a 14-bit value, low half first: 0x00 and 0x40 give
                // 8192, the centre position.
                fluid_synth_pitch_bend(synth_, channel, data1 | data2 << 7);
                break;
            default:
                break;  // system messages are not for this device
        }
        audio_.UnlockAudio();
    }

    void Reset() override {
        audio_.LockAudio();
        fluid_synth_system_reset(synth_);
        audio_.UnlockAudio();
    }

    // Audio thread, device lock held.
    void Render(float* stereo, int frames) override {
        if (!synth_ || frames <= 0) return;
        // Left and right share one interleaved buffer, starting at 0 and 1 and stepping by 2, so
        // 256 frames fill 512 floats.
        fluid_synth_write_float(synth_, frames, stereo, 0, 2, stereo, 1, 2);
    }

private:
    System& audio_;
    bool attached_ = false;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
};

}  // namespace

std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio) {
    return OpenFluidSynthDevice(audio, kDefaultSoundfont);
}

std::unique_ptr<MidiDevice> OpenFluidSynthDevice(System& audio, const std::string& soundfont) {
    QuietLog();
    auto device = std::make_unique<FluidSynthDevice>(audio);
    // If this throws, the unique_ptr destroys the device, which releases what Open had stored in
    // it.
    device->Open(soundfont);
    return device;
}

}  // namespace platform
