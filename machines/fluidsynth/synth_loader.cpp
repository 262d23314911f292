/*
 * Loads the synthesiser module on another thread and turns the result into a MIDI device.
 * Constructing a SynthPreparation starts the work, which finds the module's three entries and then
 * loads a synthesiser; Open waits for that, gives the synthesiser to the module and wraps the
 * device it returns. A load that fails leaves its text behind, and Open throws it.
 */
#include "machines/fluidsynth/synth_loader.h"

#include <string>
#include <utility>

#include "machines/fluidsynth/synth_module.h"
#include "os/module.h"

namespace platform {

struct SynthModule {
    explicit SynthModule(int rate) : module("libmorvane_synth.so") {
        load = reinterpret_cast<decltype(&morvane_synth_load)>(module.Entry("morvane_synth_load"));
        open = reinterpret_cast<decltype(&morvane_synth_open)>(module.Entry("morvane_synth_open"));
        discard = reinterpret_cast<decltype(&morvane_synth_discard)>(
            module.Entry("morvane_synth_discard"));
        if (!load || !open || !discard) {
            error = module.Error();
            return;
        }
        loaded = load(rate, &error);
    }
    ~SynthModule() {
        // Null once Open has handed the synthesiser on, so only one never opened is freed here,
        // while the module is still loaded.
        if (loaded) discard(loaded);
    }
    SynthModule(const SynthModule&) = delete;
    SynthModule& operator=(const SynthModule&) = delete;

    os::ProgramModule module;  // first made, last gone
    decltype(&morvane_synth_load) load = nullptr;
    decltype(&morvane_synth_open) open = nullptr;
    decltype(&morvane_synth_discard) discard = nullptr;
    void* loaded = nullptr;
    std::string error;
};

namespace {

// A device the module made, holding the module for as long as it lives.
class ModuleMidi final : public MidiDevice {
public:
    ModuleMidi(std::shared_ptr<SynthModule> module, MidiDevice* device)
        : module_(std::move(module)), device_(device) {}

    void ShortMsg(uint32_t message) override { device_->ShortMsg(message); }
    void Reset() override { device_->Reset(); }

private:
    // Declared before device_ and so destroyed after it: the device's code lies in the module.
    std::shared_ptr<SynthModule> module_;
    std::unique_ptr<MidiDevice> device_;
};

}  // namespace

SynthPreparation::SynthPreparation(int sampleRate)
    : module_(std::async(std::launch::async,
                         [sampleRate] { return std::make_shared<SynthModule>(sampleRate); })) {}

SynthPreparation::~SynthPreparation() {
    if (module_.valid()) module_.wait();
}

std::unique_ptr<MidiDevice> SynthPreparation::Open(System& audio) {
    if (!module_.valid()) throw SystemError("No MIDI synthesiser");
    // get() leaves the future invalid, so a second Open throws at the check above.
    const std::shared_ptr<SynthModule> module = module_.get();
    if (!module->loaded) throw SystemError(module->error);
    std::string error;
    // The entry owns the handle even when it fails; left in place, it would be freed twice.
    MidiDevice* device = module->open(&audio, std::exchange(module->loaded, nullptr), &error);
    if (!device) throw SystemError(error);
    return std::make_unique<ModuleMidi>(module, device);
}

}  // namespace platform
