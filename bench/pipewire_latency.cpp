#include "bench/pipewire_latency.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "machines/sdl/sdl_system.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kNotes = 16;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// The server and what it needs, gone with this object.
class Server {
public:
    Server() {
        char dir[] = "/tmp/morvane_pipewire_XXXXXX";
        if (!mkdtemp(dir)) throw std::runtime_error("no runtime folder");
        dir_ = dir;
        bus_ = std::make_unique<e2e::Process>(e2e::Process::Options{
            {"dbus-daemon", "--session", "--nofork", "--print-address=1"}, "", {}, true});
        const auto address = bus_->ReadLine(milliseconds(5000));
        if (!address) throw std::runtime_error("dbus-daemon gave no address");
        env_ = {{"XDG_RUNTIME_DIR", dir_},
                {"DBUS_SESSION_BUS_ADDRESS", *address},
                {"PIPEWIRE_LOG_SYSTEMD", "false"}};
        pipewire_ = Start({"pipewire"});
        WaitFor(dir_ + "/pipewire-0");
        wireplumber_ = Start({"wireplumber"});
        pulse_ = Start({"pipewire-pulse"});
        WaitFor(dir_ + "/pulse/native");
        auto sink = Start({"pw-cli", "create-node", "adapter",
                           "{ factory.name=support.null-audio-sink node.name=morvane-bench "
                           "media.class=Audio/Sink object.linger=true audio.position=[FL FR] "
                           "audio.rate=48000 }"});
        if (sink->Wait(milliseconds(5000)) != 0) throw std::runtime_error("pw-cli made no sink");
        std::this_thread::sleep_for(milliseconds(1000));  // WirePlumber makes it the default
    }
    ~Server() {
        for (auto* p : {&pulse_, &wireplumber_, &pipewire_, &bus_})
            if (*p) (*p)->Stop(milliseconds(1000));
        std::filesystem::remove_all(dir_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    const std::vector<std::pair<std::string, std::string>>& Env() const { return env_; }

    // driver: SDL's audio driver, empty for its own choice.
    std::unique_ptr<e2e::Process> Start(std::vector<std::string> argv, bool pipe = false,
                                        const std::string& driver = "") const {
        auto env = env_;
        env.emplace_back("SDL_AUDIODRIVER", driver);
        env.emplace_back("LD_PRELOAD", "");
        return std::make_unique<e2e::Process>(
            e2e::Process::Options{std::move(argv), "", env, pipe});
    }

private:
    static void WaitFor(const std::string& path) {
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(milliseconds(10));
        if (!std::filesystem::exists(path)) throw std::runtime_error(path + " never came");
    }

    std::string dir_;
    std::vector<std::pair<std::string, std::string>> env_;
    std::unique_ptr<e2e::Process> bus_, pipewire_, wireplumber_, pulse_;
};

// What the watch on the sink heard: each tone's first sample (and its first at
// -60 dBFS, -1 if none) in CLOCK_MONOTONIC ns with the graph's period then,
// and the gaps of exact silence inside a tone.
struct Onset {
    int64_t ns = 0, loudNs = -1, periodFrames = 0;
    int rate = 0;
};

struct Heard {
    std::vector<Onset> onsets;
    int gaps = 0;
    Heard& operator+=(const Heard& h) {
        onsets.insert(onsets.end(), h.onsets.begin(), h.onsets.end());
        gaps += h.gaps;
        return *this;
    }
};

// The watch's reports over the next timeoutMs, onsets from fromNs on.
Heard Listen(e2e::Process& watch, int64_t fromNs, int timeoutMs) {
    Heard heard;
    const auto end = Clock::now() + milliseconds(timeoutMs);
    while (Clock::now() < end) {
        const auto line = watch.ReadLine(milliseconds(20));
        if (!line) continue;
        long long ns = 0, loud = 0, period = 0, frames = 0;
        int rate = 0;
        if (std::sscanf(line->c_str(), "onset %lld %lld %lld %d", &ns, &loud, &period, &rate) ==
                4 &&
            ns >= fromNs)
            heard.onsets.push_back({ns, loud, period, rate});
        if (std::sscanf(line->c_str(), "gap %lld %lld", &ns, &frames) == 2) ++heard.gaps;
    }
    return heard;
}

struct Latencies {
    std::vector<double> first, loud;  // ms from note-on
    double periodMs = 0;              // the longest graph period a tone began in
    Heard heard;                      // everything, the long tone's included
};

// play(on) sounds the tone or ends it and returns when it was asked for.
template <class Play>
Latencies Measure(e2e::Process& watch, Play play) {
    Latencies out;
    for (int i = 0; i < kNotes; ++i) {
        const int64_t asked = play(true);
        std::this_thread::sleep_for(milliseconds(150));
        play(false);
        // Its tail, reverberation included, rings out within about a second
        // and a quarter; the watch hears the next onset after 200 ms of silence.
        const Heard heard = Listen(watch, asked, 1500);
        out.heard += heard;
        if (heard.onsets.empty()) continue;
        const Onset& o = heard.onsets.front();
        out.first.push_back(double(o.ns - asked) / 1e6);
        if (o.loudNs >= 0) out.loud.push_back(double(o.loudNs - asked) / 1e6);
        if (o.rate > 0) out.periodMs = std::max(out.periodMs, o.periodFrames * 1000.0 / o.rate);
    }
    return out;
}

// The frames the device asks of its sources at a time: the buffer as granted.
class BufferProbe : public platform::AudioSource {
public:
    void Render(float*, int frames) override { frames_ = std::max(frames_.load(), frames); }
    int Frames() const { return frames_; }

private:
    std::atomic<int> frames_{0};
};

const char* Verdict(const std::vector<double>& v, bool holds) {
    return v.empty() ? "not measured" : holds ? "holds" : "MISSES";
}

}  // namespace

void PrintPipeWireLatency(const std::string& floor) {
    std::printf(
        "\nNote-on to the tone's first sample at a PipeWire null sink (the game through\n"
        "PipeWire's own interface, the floor through SDL's default; the sink's time from\n"
        "the graph's clock, the first sample a 16-bit device would not play as silence):\n");
    try {
        Server server;
        const std::string here = floor.substr(0, floor.find_last_of('/'));
        auto watch = server.Start({here + "/bench_pipewire_watch"}, true);
        if (!watch->ReadLine(milliseconds(5000))) throw std::runtime_error("no watch on the sink");
        // The bare program's tone.
        auto tone = server.Start({floor, "tone"}, true);
        if (!tone->ReadLine(milliseconds(5000)))
            throw std::runtime_error("the floor's tone did not start");
        const Latencies bare = Measure(*watch, [&](bool on) {
            const int64_t at = NowNs();
            tone->WriteLine(on ? "on" : "off");
            return at;
        });
        tone->Stop(milliseconds(500));
        // The bare program's tone held through PipeWire's own interface, as the
        // game's goes: the gaps that interface leaves on this machine.
        Heard bareHeld;
        {
            auto held = server.Start({floor, "tone"}, true, "pipewire");
            if (!held->ReadLine(milliseconds(5000)))
                throw std::runtime_error("the floor's tone did not start through PipeWire");
            held->WriteLine("on");
            bareHeld += Listen(*watch, 0, 3000);
            held->WriteLine("off");
            bareHeld += Listen(*watch, 0, 300);
            held->Stop(milliseconds(500));
        }
        // The game's synthesiser, on the machine as the game makes it.
        Latencies game;
        double bufferMs = 0;
        {
            for (const auto& [name, value] : server.Env()) setenv(name.c_str(), value.c_str(), 1);
            unsetenv("SDL_AUDIODRIVER");
            platform::SdlSystem machine;
            auto synth = machine.OpenMidi();
            BufferProbe probe;
            int rate = 0;
            if (machine.AttachAudio(&probe, rate)) {
                std::this_thread::sleep_for(milliseconds(100));
                machine.DetachAudio(&probe);
                if (rate > 0) bufferMs = probe.Frames() * 1000.0 / rate;
            }
            game = Measure(*watch, [&](bool on) {
                const int64_t at = NowNs();
                synth->ShortMsg(on ? 0x642D91 : 0x402D81);
                return at;
            });
            // A long tone: any cycle the device's stream missed is silence at the sink.
            synth->ShortMsg(0x642D91);
            game.heard += Listen(*watch, 0, 3000);
            synth->ShortMsg(0x402D81);
            game.heard += Listen(*watch, 0, 1500);
        }
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // The device's buffer as its sources are asked for it, and the graph's
        // period as the sink's clock ran it.
        const double goal = bufferMs + game.periodMs;
        const double p99 = Quantile(game.first, 0.99);
        const bool known = bufferMs > 0 && game.periodMs > 0;
        std::printf(
            "  median / p99 %6.2f / %6.2f ms   floor %6.2f / %6.2f ms   goal p99 <= %.1f ms"
            " (buffer %.1f + the graph's period %.1f)  %s  (%zu of %d notes heard)\n",
            Quantile(game.first, 0.5), p99, Quantile(bare.first, 0.5), Quantile(bare.first, 0.99),
            goal, bufferMs, game.periodMs,
            Verdict(known ? game.first : std::vector<double>{}, p99 <= goal), game.first.size(),
            kNotes);
        std::printf(
            "  to -60 dBFS (the soundfont's attack added) %6.2f / %6.2f ms   floor %6.2f / %6.2f"
            " ms  (floor's period %.1f ms)\n",
            Quantile(game.loud, 0.5), Quantile(game.loud, 0.99), Quantile(bare.loud, 0.5),
            Quantile(bare.loud, 0.99), bare.periodMs);
        std::printf(
            "  gaps of silence at the sink inside the game's tones (%d notes and one held 3 s):"
            " %d   floor %d, and holding a tone 3 s through PipeWire's own interface %d"
            "   goal 0  %s\n",
            kNotes, game.heard.gaps, bare.heard.gaps, bareHeld.gaps,
            Verdict(game.first, game.heard.gaps == 0));
        watch->Stop(milliseconds(500));
    } catch (const std::exception& e) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        std::printf("  not measured: %s\n", e.what());
    }
}

}  // namespace bench
