// The real machine on SDL's display-less drivers: video "dummy" and audio
// "disk" (which writes the mixed stream to a file) or "dummy".
#include "machines/sdl/sdl_system.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "machines/fluidsynth/fluidsynth_device.h"

namespace platform {
namespace {

class Constant : public AudioSource {
public:
    explicit Constant(float v) : v_(v) {}
    void Render(float* stereo, int frames) override {
        for (int i = 0; i < 2 * frames; ++i) stereo[i] = v_;
    }

private:
    float v_;
};

// What the intro's first picture does: a window shown with a picture in it.
WindowId ShowAPicture(SdlSystem& machine) {
    const WindowId window =
        machine.CreateWindow({"Video Intro", 64, 48, WindowBorder::None, std::nullopt});
    machine.ShowWindow(window, true);
    const std::vector<uint32_t> picture(64 * 48, 0x203040);
    machine.PresentWindow(window, picture.data(), 64, 48);
    return window;
}

// Whether the synthesiser's module, beside this program, is loaded now.
bool SynthModuleLoaded() {
    const std::string file =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libmorvane_synth.so")
            .string();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

class SdlSystemOffscreen : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

TEST_F(SdlSystemOffscreen, NoDisplayAtAllIsASystemErrorWithAMessage) {
    // With x11 asked for by name, and with no driver named, where SDL would
    // otherwise fall back to one that shows nothing.
    for (const char* driver : {"x11", ""}) {
        if (*driver)
            setenv("SDL_VIDEODRIVER", driver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        try {
            SdlSystem machine;
            ADD_FAILURE() << "constructed without a display, driver '" << driver << "'";
        } catch (const SystemError& e) {
            EXPECT_NE(std::string(e.what()).find("Unable to open the display"), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(SdlSystemOffscreen, ScreenIsTheGamesOnceTheDisplayIsOpen) {
    SdlSystem machine;
    const Point desktop = machine.ScreenSize();
    EXPECT_GT(desktop.x, 0);
    machine.OpenDisplay(640, 480);
    EXPECT_EQ(machine.ScreenSize(), (Point{640, 480}));
    machine.CloseDisplay();
    EXPECT_EQ(machine.ScreenSize(), desktop);
}

TEST_F(SdlSystemOffscreen, PacesPresentsToTheBlankWhenTheRendererDoesNot) {
    SdlSystem machine;
    machine.OpenDisplay(640, 480);
    ASSERT_TRUE(machine.SelfPaced()) << machine.RendererName();
    std::vector<uint8_t> pixels(640 * 480, 3);
    const Palette palette{};
    machine.Present(pixels.data(), 640, palette);  // now on a blank
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        machine.Present(pixels.data(), 640, palette);
        machine.UpdatePalette(palette);
    }
    // Ten calls, each returning at the next blank of a 60 Hz display.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(9 * 16667));
}

TEST_F(SdlSystemOffscreen, ClockMovesAndSleepsLastAtLeastTheirTime) {
    SdlSystem machine;
    const uint32_t t0 = machine.TickMs();
    const auto start = std::chrono::steady_clock::now();
    machine.SleepMs(25);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    EXPECT_GE(uint32_t(machine.TickMs() - t0), 25u);
}

// A file that SDL's disk driver writes the mixed stream into, quickly.
struct DiskAudioFile {
    std::string path;
    DiskAudioFile() {
        char name[] = "/tmp/morvane_audio_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        path = name;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
    }
    ~DiskAudioFile() { std::remove(path.c_str()); }
};

TEST_F(SdlSystemOffscreen, MixesEverySourceIntoTheDevice) {
    const DiskAudioFile file;
    {
        SdlSystem machine;
        Constant a(0.25f), b(0.5f);
        int rate = 0;
        ASSERT_TRUE(machine.AttachAudio(&a, rate));
        EXPECT_GT(rate, 0);
        int rate2 = 0;
        ASSERT_TRUE(machine.AttachAudio(&b, rate2));
        EXPECT_EQ(rate2, rate);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        machine.LockAudio();
        machine.DetachAudio(&a);
        machine.DetachAudio(&b);  // the last one: closes once unlocked
        machine.UnlockAudio();
    }
    std::ifstream in(file.path, std::ios::binary);
    std::vector<float> samples;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
    ASSERT_GE(samples.size(), 512u);
    // Somewhere in the stream both sources played at once.
    EXPECT_NE(std::find(samples.begin(), samples.end(), 0.75f), samples.end());
    for (float s : samples) {
        EXPECT_TRUE(s == 0.0f || s == 0.25f || s == 0.5f || s == 0.75f) << s;
        if (!(s == 0.0f || s == 0.25f || s == 0.5f || s == 0.75f)) break;
    }
}

// A source that may fall asleep: how often it was asked, and what it renders.
class Sleeper : public AudioSource {
public:
    void Render(float* stereo, int frames) override {
        ++renders;
        for (int i = 0; i < 2 * frames; ++i) stereo[i] = level;
    }
    bool Asleep() const override { return asleep; }
    std::atomic<int> renders{0};
    float level = 0;  // these two under the audio lock
    bool asleep = false;
};

// Once every source is asleep after a block, the device plays silence without
// asking any until the audio lock is next taken; then the source is asked
// again at once and its sound plays.
TEST_F(SdlSystemOffscreen, AnAsleepSourceIsLeftUnaskedUntilTheAudioLockIsTaken) {
    const DiskAudioFile file;
    const auto size = [&] { return std::filesystem::file_size(file.path); };
    // Waits (up to 5 s) until what holds is true.
    const auto until = [](const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!holds() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return holds();
    };
    std::vector<float> samples;
    {
        SdlSystem machine({.prepareMidi = false});
        Sleeper source;
        int rate = 0;
        ASSERT_TRUE(machine.AttachAudio(&source, rate));
        ASSERT_TRUE(until([&] { return source.renders > 0; }));
        machine.LockAudio();
        source.asleep = true;
        machine.UnlockAudio();
        const int before = source.renders;
        ASSERT_TRUE(until([&] { return source.renders > before; })) << "asked once more";
        const int asleep = source.renders;
        const auto written = size();
        constexpr uintmax_t kBlocks = 8 * 256 * 2 * sizeof(float);
        ASSERT_TRUE(until([&] { return size() > written + kBlocks; }));
        EXPECT_EQ(source.renders, asleep) << "eight blocks played, none asked of it";
        machine.LockAudio();
        source.level = 0.5f;
        source.asleep = false;
        machine.UnlockAudio();
        EXPECT_TRUE(until([&] { return source.renders > asleep; })) << "asked again";
        const auto woken = size();
        ASSERT_TRUE(until([&] { return size() > woken + kBlocks; }));
        machine.DetachAudio(&source);
    }
    std::ifstream in(file.path, std::ios::binary);
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v);) samples.push_back(v);
    EXPECT_NE(std::find(samples.begin(), samples.end(), 0.5f), samples.end())
        << "its sound played once awake";
}

// The peak level in dBFS of what the disk driver wrote, in real time, while
// play sent its notes to the machine's synthesiser.
double PeakDbfs(const std::function<void(MidiDevice&)>& play) {
    char path[] = "/tmp/morvane_tones_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);
    unsetenv("SDL_DISKAUDIODELAY");
    {
        SdlSystem machine;
        std::unique_ptr<MidiDevice> synth = machine.OpenMidi();
        play(*synth);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the release
    }
    std::ifstream in(path, std::ios::binary);
    float peak = 0, v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) peak = std::max(peak, std::fabs(v));
    std::remove(path);
    return 20 * std::log10(std::max(peak, 1e-10f));
}

void Wait(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST_F(SdlSystemOffscreen, TonesOfTheSmallSoundfontAreLoudAndTheFanfareUnclipped) {
    if (ChosenSoundfont() != kTimGm6mbSoundfont) GTEST_SKIP() << "TimGM6mb is not installed";
    const double tone = PeakDbfs([](MidiDevice& synth) {
        synth.ShortMsg(0x642D91);  // note 45 on channel 1, velocity 100
        Wait(180);
        synth.ShortMsg(0x642D81);
    });
    EXPECT_NEAR(tone, -12.0, 3.0);
    // Three strikes of notes 45, 52 and 48, 250 ms apart, no note-off between.
    const double fanfare = PeakDbfs([](MidiDevice& synth) {
        for (int strike = 0; strike < 3; ++strike) {
            for (const uint32_t note : {45u, 52u, 48u}) synth.ShortMsg(0x640091 | note << 8);
            Wait(250);
        }
        for (const uint32_t note : {45u, 48u, 50u, 52u}) synth.ShortMsg(0x640081 | note << 8);
    });
    EXPECT_LT(fanfare, -3.0);
}

TEST_F(SdlSystemOffscreen, AudioDeviceReopensAfterTheLastSourceLeft) {
    SdlSystem machine;
    Constant a(0.1f);
    int rate = 0;
    ASSERT_TRUE(machine.AttachAudio(&a, rate));
    machine.DetachAudio(&a);
    ASSERT_TRUE(machine.AttachAudio(&a, rate));
    EXPECT_GT(rate, 0);
    machine.DetachAudio(&a);
}

// The intro's sound hands the device over to the synthesiser, prepared by the
// time that sound leaves it, without closing it; otherwise the last source
// leaving closes it. The disk driver's file grows only while the device is open.
TEST_F(SdlSystemOffscreen, TheDeviceStaysOpenForThePreparedSynthesiserOnly) {
    const DiskAudioFile file;
    const auto size = [&] { return std::filesystem::file_size(file.path); };
    // A device that stays open writes within a period or two, but a loaded
    // machine can hold its thread far longer: growth is awaited, silence is
    // watched for a few periods only.
    using std::chrono::milliseconds;
    const auto growsWithin = [&](milliseconds limit) {
        const auto before = size();
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds(10));
            if (size() > before) return true;
        }
        return false;
    };
    const milliseconds kAwaitGrowth(2000), kWatchSilence(100);
    for (const bool prepareMidi : {false, true}) {
        SCOPED_TRACE(prepareMidi ? "synthesiser prepared" : "none prepared");
        SdlSystem machine({.prepareMidi = prepareMidi});
        Constant intro(0.1f);
        int rate = 0;
        ASSERT_TRUE(machine.AttachAudio(&intro, rate));
        machine.DetachAudio(&intro);
        EXPECT_EQ(growsWithin(prepareMidi ? kAwaitGrowth : kWatchSilence), prepareMidi);
        if (prepareMidi) {
            machine.OpenMidi().reset();  // the synthesiser's leaving closes it
            EXPECT_FALSE(growsWithin(kWatchSilence));
        }
    }
}

// FluidSynth and its libraries stay out of the start and of the intro's first
// picture: its module loads once the intro plays (its sound has the audio
// device) and a picture of it is up, and the port then opens from it.
TEST_F(SdlSystemOffscreen, TheSynthesiserLoadsOnlyOnceTheIntrosFirstPictureIsUp) {
    const DiskAudioFile file;
    SdlSystem machine;
    const WindowId intro = ShowAPicture(machine);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(SynthModuleLoaded());
    Constant sound(0.1f);
    int rate = 0;
    ASSERT_TRUE(machine.AttachAudio(&sound, rate));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(SynthModuleLoaded()) << "before the intro's picture";
    const std::vector<uint32_t> picture(64 * 48, 0x00A0A0A0);
    machine.PresentWindow(intro, picture.data(), 64, 48);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!SynthModuleLoaded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(SynthModuleLoaded());
    machine.DetachAudio(&sound);
    std::unique_ptr<MidiDevice> synth = machine.OpenMidi();
    ASSERT_TRUE(synth);
    synth->ShortMsg(0x642D91);
    synth->ShortMsg(0x642D81);
}

// No device, and why in words the error box can show under "Unable to open
// port.": the synthesiser opened on it fails with the same.
TEST_F(SdlSystemOffscreen, NoAudioDeviceIsFalseAndSaysWhy) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlSystem machine;
    Constant a(0.1f);
    int rate = 0;
    EXPECT_FALSE(machine.AttachAudio(&a, rate));
    const std::string why =
        "SDL found no sound driver: Audio target 'no-such-driver' not available";
    EXPECT_EQ(machine.AudioFailure(), why);
    try {
        machine.OpenMidi();
        ADD_FAILURE() << "a synthesiser without a sound device";
    } catch (const SystemError& e) {
        EXPECT_EQ(std::string(e.what()), why);
    }
}

// A desktop without PipeWire or PulseAudio: no server's socket to reach, and
// ALSA's default device a file. Environment changes undone on leaving.
class AlsaOnly {
public:
    AlsaOnly() {
        char dir[] = "/tmp/morvane_alsa_XXXXXX";
        if (mkdtemp(dir)) folder = dir;
        played = folder + "/played.raw";
        std::ofstream(folder + "/asound.conf")
            << "pcm.!default { type file slave.pcm { type null } file \"" << played
            << "\" format \"raw\" }\n";
        Set("XDG_RUNTIME_DIR", folder.c_str());  // no pipewire-0, no pulse/native
        Set("PIPEWIRE_REMOTE", "morvane-no-such-server");
        Set("PULSE_SERVER", ("unix:" + folder + "/no-such-server").c_str());
        Set("ALSA_CONFIG_PATH", (folder + "/asound.conf").c_str());
        Set("SDL_AUDIODRIVER", nullptr);  // the machine's own choice
    }
    ~AlsaOnly() {
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        std::filesystem::remove_all(folder);
    }
    std::string folder, played;

private:
    void Set(const char* name, const char* value) {
        const char* old = getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The device is PipeWire's own interface only where PipeWire runs: elsewhere
// SDL's own order finds ALSA, and the sources play through it.
TEST_F(SdlSystemOffscreen, WithoutASoundServerTheSourcesPlayThroughAlsa) {
    const AlsaOnly alsa;
    {
        SdlSystem machine;
        Constant a(0.25f);
        int rate = 0;
        ASSERT_TRUE(machine.AttachAudio(&a, rate)) << machine.AudioFailure();
        EXPECT_GT(rate, 0);
        // ALSA's null device takes the stream as fast as it is made.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        machine.DetachAudio(&a);
    }
    std::ifstream in(alsa.played, std::ios::binary);
    float v = 0;
    size_t source = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v) && source < 512) source += v == 0.25f;
    EXPECT_EQ(source, 512u) << "the source's samples did not reach ALSA's device";
}

}  // namespace
}  // namespace platform
