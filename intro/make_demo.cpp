// Makes the game's intro, demo.avi: the board as the game draws it, the four
// pads lighting in turn with their tones, then the title line. The game's own
// routines run on the simulated machine, whose virtual clock times them; the
// frames it records become the pictures, and the game's synthesiser, rendered
// offline along the same clock, the sound.
//
//   make_demo <output.avi> [soundfont]
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/application.h"
#include "framework/app/winapi.h"
#include "game/game_flow.h"
#include "game/pads.h"
#include "machines/fluidsynth/fluidsynth_device.h"
#include "machines/sim/sim_system.h"
#include "media_writer/media_writer.h"
#include "unit1/Form1.h"
#include "unit1/Unit1.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFps = 25;
constexpr int kWidth = 640, kHeight = 480;
constexpr int kBlock = 256;

// The simulated machine with the real synthesiser, rendered as virtual time passes.
class IntroMachine : public platform::SimSystem {
public:
    explicit IntroMachine(std::string soundfont) : soundfont_(std::move(soundfont)) {}

    bool AttachAudio(platform::AudioSource* source, int& sampleRate) override {
        source_ = source;
        sampleRate = kRate;
        return true;
    }
    void DetachAudio(platform::AudioSource* source) override {
        if (source_ == source) source_ = nullptr;
    }
    std::unique_ptr<platform::MidiDevice> OpenMidi() override {
        return std::make_unique<Timed>(*this, platform::OpenFluidSynthDevice(*this, soundfont_));
    }

    // Renders the synthesiser's sound up to the virtual clock.
    void RenderToNow() {
        const size_t due = static_cast<size_t>(NowUs() * kRate / 1000000);
        std::vector<float> block(2 * kBlock);
        while (sound.size() / 2 < due) {
            std::fill(block.begin(), block.end(), 0.0f);
            if (source_) source_->Render(block.data(), kBlock);
            sound.insert(sound.end(), block.begin(), block.end());
        }
    }

    std::vector<float> sound;  // stereo, from virtual time 0

private:
    // Each message sounds at the virtual time it is sent.
    class Timed : public platform::MidiDevice {
    public:
        Timed(IntroMachine& m, std::unique_ptr<platform::MidiDevice> synth)
            : machine_(m), synth_(std::move(synth)) {}
        void ShortMsg(uint32_t message) override {
            machine_.RenderToNow();
            synth_->ShortMsg(message);
        }
        void Reset() override {
            machine_.RenderToNow();
            synth_->Reset();
        }

    private:
        IntroMachine& machine_;
        std::unique_ptr<platform::MidiDevice> synth_;
    };

    std::string soundfont_;
    platform::AudioSource* source_ = nullptr;
};

// The intro, played by the game's routines.
void Perform() {
    using namespace Unit1;
    Graph::TPgraph& g = *unit.Pgraph;
    g.SetBackColor(g.PaletteColor(kBlackEntry));
    g.ClearScreen();
    g.SetDrawColor(g.PaletteColor(kWhiteEntry));
    DrawBoard();
    g.ShowScreen();
    platform::Sleep(1000);
    for (const uint8_t pad : {1, 2, 4, 3}) {
        PlayCue(pad);
        platform::Sleep(400);
    }
    g.SetFill(1, 0, 1);
    g.SelectFont(16, 0, 14);
    g.WriteText(253, 10, "MORVANE by Pelnorx");
    g.ShowScreen();
    platform::Sleep(3000);
}

// The picture the display showed at virtual time `us`.
std::vector<uint32_t> PictureAt(const platform::SimSystem& machine, uint64_t us) {
    const platform::SimSystem::Frame* shown = &machine.frames.front();
    for (const auto& f : machine.frames)
        if (f.us <= us) shown = &f;
    std::vector<uint32_t> xrgb(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const platform::Rgb c = shown->At(x, y);
            xrgb[static_cast<size_t>(y) * kWidth + x] =
                uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        }
    return xrgb;
}

void Write(const IntroMachine& machine, const std::string& path) {
    platform::MediaWriter writer(path, {kWidth, kHeight, kFps, kRate});
    const size_t frames = machine.sound.size() / 2 * kFps / kRate;
    const size_t samplesPerFrame = kRate / kFps;
    for (size_t i = 0; i < frames; ++i) {
        writer.AddFrame(PictureAt(machine, i * 1000000 / kFps).data());
        writer.AddSound(machine.sound.data() + 2 * i * samplesPerFrame,
                        static_cast<int>(samplesPerFrame));
    }
    writer.Finish();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <output.avi> [soundfont]\n", argv[0]);
        return 2;
    }
    IntroMachine machine(argc == 3 ? argv[2] : platform::kDefaultSoundfont);
    platform::SetMachine(&machine);
    int status = 0;
    try {
        {
            platform::TApplication app;
            platform::Application = &app;
            auto* form = new Unit1::TForm1(&app);
            Unit1::Form1 = form;
            form->DXDraw1->OnInitialize = nullptr;
            form->DXDraw1->Initialize();
            Unit1::PrepareScreen(*form);
            form->mout1->SetActive(true);
            Perform();
            machine.RenderToNow();
            form->mout1->SetActive(false);
        }
        Write(machine, argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        status = 1;
    }
    Unit1::Form1 = nullptr;
    platform::Application = nullptr;
    platform::SetMachine(nullptr);
    return status;
}
