// The real synthesiser rendered offline: what reaches the audio device when
// the game sends its notes, measured.
#include "machines/fluidsynth/fluidsynth_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "machines/sim/sim_system.h"
#include "tests/pitch.h"

namespace {

// A machine whose audio device the test pulls samples from. As the real one,
// it asks no source while all of them are asleep, until the audio lock is taken.
class RenderingSim : public platform::SimSystem {
public:
    void LockAudio() override { asleep = false; }
    bool AttachAudio(platform::AudioSource* source, int& sampleRate) override {
        if (!audioAvailable) return false;
        sources.push_back(source);
        sampleRate = kRate;
        return true;
    }
    void DetachAudio(platform::AudioSource* source) override {
        sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
    }
    // Mono samples of `frames` frames rendered in the device's 256-frame blocks.
    std::vector<float> Render(int count) {
        std::vector<float> mono;
        std::vector<float> block(2 * kBlock);
        for (int done = 0; done < count; done += kBlock) {
            std::fill(block.begin(), block.end(), 0.0f);
            if (!asleep) {
                asleep = true;
                for (auto* s : sources) {
                    s->Render(block.data(), kBlock);
                    asleep = asleep && s->Asleep();
                }
            }
            for (int i = 0; i < kBlock; ++i)
                mono.push_back(0.5f * (block[2 * i] + block[2 * i + 1]));
        }
        return mono;
    }
    static constexpr int kRate = 48000, kBlock = 256;
    std::vector<platform::AudioSource*> sources;
    bool asleep = false;
};

float Peak(const std::vector<float>& v) {
    float peak = 0;
    for (const float s : v) peak = std::max(peak, std::fabs(s));
    return peak;
}

class FluidSynthDeviceTest : public ::testing::Test {
protected:
    RenderingSim machine;
};

TEST_F(FluidSynthDeviceTest, EachPadNoteSoundsAtItsOwnPitch) {
    auto device = platform::OpenFluidSynthDevice(machine);
    ASSERT_EQ(machine.sources.size(), 1u);
    EXPECT_LT(Peak(machine.Render(4096)), 1e-6f) << "silent before any note";
    for (const int note : {45, 48, 50, 52}) {
        device->ShortMsg(0x640091u | uint32_t(note) << 8);
        machine.Render(2400);  // past the attack
        const double hz = testaudio::Fundamental(machine.Render(9600), RenderingSim::kRate);
        EXPECT_NEAR(hz, testaudio::NoteHz(note), testaudio::NoteHz(note) * 0.01) << note;
        device->ShortMsg(0x640081u | uint32_t(note) << 8);
        machine.Render(48000);  // let it die away
    }
}

TEST_F(FluidSynthDeviceTest, NoteOffAndResetBringSilence) {
    auto device = platform::OpenFluidSynthDevice(machine);
    device->ShortMsg(0x642D91);
    EXPECT_GT(Peak(machine.Render(4800)), 0.01f);
    device->Reset();
    machine.Render(48000);
    EXPECT_LT(Peak(machine.Render(4800)), 1e-4f);
}

// Once silent the synth stops computing and the machine stops asking it; a
// tail still rings out before, and a note-on after a long silence sounds in
// the next block, no later than from a fresh synth.
TEST_F(FluidSynthDeviceTest, FallsIdleOnlyAfterItsTailAndWakesWithoutDelay) {
    auto onset = [](const std::vector<float>& v) {
        const auto it =
            std::find_if(v.begin(), v.end(), [](float s) { return std::fabs(s) > 1e-4f; });
        return it - v.begin();
    };
    auto device = platform::OpenFluidSynthDevice(machine);
    device->ShortMsg(0x642D91);
    const auto fresh = onset(machine.Render(2048));
    machine.Render(9600);
    device->ShortMsg(0x642D81);
    EXPECT_GT(Peak(machine.Render(2048)), 1e-3f) << "the release rings out";
    EXPECT_FALSE(machine.asleep) << "while it rings";
    machine.Render(5 * 48000);
    EXPECT_TRUE(machine.asleep) << "once it has rung out";
    EXPECT_EQ(Peak(machine.Render(4800)), 0.0f);
    device->ShortMsg(0x642D91);
    EXPECT_LE(onset(machine.Render(2048)), fresh);
    EXPECT_FALSE(machine.asleep) << "while the new tone sounds";
}

TEST_F(FluidSynthDeviceTest, DestroyingItLeavesTheAudioDevice) {
    auto device = platform::OpenFluidSynthDevice(machine);
    device.reset();
    EXPECT_TRUE(machine.sources.empty());
}

// What failed, said so that the port's error box can show it: the
// soundfont and the system's word, or the machine's word on its sound device.
std::string Failure(const std::function<void()>& open) {
    try {
        open();
    } catch (const platform::SystemError& e) {
        return e.what();
    }
    return "no failure";
}

TEST_F(FluidSynthDeviceTest, NoSoundfontOrNoAudioDeviceIsASystemErrorThatSaysWhich) {
    EXPECT_EQ(Failure([&] { platform::OpenFluidSynthDevice(machine, "/nonexistent/none.sf2"); }),
              "The soundfont /nonexistent/none.sf2 cannot be read: No such file or directory");
    EXPECT_TRUE(machine.sources.empty());
    machine.audioAvailable = false;
    EXPECT_EQ(Failure([&] { platform::OpenFluidSynthDevice(machine); }),
              "No sound device is available");
}

TEST_F(FluidSynthDeviceTest, AFileThatIsNoSoundfontIsASystemErrorInFluidSynthsWordsAndDetaches) {
    const std::string path = ::testing::TempDir() + "not_a_soundfont.sf2";
    std::ofstream(path) << "RIFF but not a soundfont";
    const std::string failure = Failure([&] { platform::OpenFluidSynthDevice(machine, path); });
    const std::string lead = "The soundfont " + path + " cannot be loaded: ";
    EXPECT_EQ(failure.substr(0, lead.size()), lead);
    EXPECT_EQ(failure.substr(lead.size()), "Not a SoundFont file") << "FluidSynth's own word";
    EXPECT_TRUE(machine.sources.empty());
}

}  // namespace
