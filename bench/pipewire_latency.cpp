#include "bench/pipewire_latency.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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
constexpr double kDeviceBufferMs = 256 * 1000.0 / 48000;  // the game's 256 frames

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

// Onsets the capture reports: CLOCK_MONOTONIC ns of a tone's first sample.
std::vector<int64_t> Onsets(e2e::Process& capture, int64_t fromNs, int timeoutMs) {
    std::vector<int64_t> out;
    const auto end = Clock::now() + milliseconds(timeoutMs);
    while (Clock::now() < end) {
        const auto line = capture.ReadLine(milliseconds(20));
        long long ns = 0;
        if (line && std::sscanf(line->c_str(), "onset %lld", &ns) == 1 && ns >= fromNs)
            out.push_back(ns);
    }
    return out;
}

// Latencies in ms: play(i) sounds note i and returns when it was asked for.
template <class Play>
std::vector<double> Measure(e2e::Process& capture, Play play) {
    std::vector<double> ms;
    for (int i = 0; i < kNotes; ++i) {
        const int64_t asked = play(true);
        std::this_thread::sleep_for(milliseconds(150));
        play(false);
        // A tone's tail has rung out well within a second.
        const std::vector<int64_t> onsets = Onsets(capture, asked, 1150);
        if (!onsets.empty()) ms.push_back(double(onsets.front() - asked) / 1e6);
    }
    return ms;
}

}  // namespace

void PrintPipeWireLatency(const std::string& floor) {
    std::printf(
        "\nNote-on to the tone's first sample at a PipeWire null sink (each through the\n"
        "interface SDL opens for it; the floor SDL's default):\n");
    try {
        Server server;
        // PipeWire's own interface, which takes the short period asked for:
        // through its PulseAudio one a capture's data would come late.
        auto capture = server.Start({floor, "capture"}, true, "pipewire");
        if (!capture->ReadLine(milliseconds(5000))) throw std::runtime_error("no capture stream");
        // The bare program's tone.
        auto tone = server.Start({floor, "tone"}, true);
        if (!tone->ReadLine(milliseconds(5000)))
            throw std::runtime_error("the floor's tone did not start");
        const std::vector<double> bare = Measure(*capture, [&](bool on) {
            const int64_t at = NowNs();
            tone->WriteLine(on ? "on" : "off");
            return at;
        });
        tone->Stop(milliseconds(500));
        // The game's synthesiser, on the machine as the game makes it.
        std::vector<double> game;
        {
            for (const auto& [name, value] : server.Env()) setenv(name.c_str(), value.c_str(), 1);
            unsetenv("SDL_AUDIODRIVER");
            platform::SdlSystem machine;
            auto synth = machine.OpenMidi();
            game = Measure(*capture, [&](bool on) {
                const int64_t at = NowNs();
                synth->ShortMsg(on ? 0x642D91 : 0x402D81);
                return at;
            });
        }
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // The device's buffer, and the server's period when it grants the one asked for.
        const double goal = 2 * kDeviceBufferMs;
        const double p99 = Quantile(game, 0.99);
        std::printf(
            "  median / p99 %6.2f / %6.2f ms   floor %6.2f / %6.2f ms   goal p99 <= %.1f ms"
            " (buffer %.1f + a period as long)  %s  (%zu of %d notes heard)\n",
            Quantile(game, 0.5), p99, Quantile(bare, 0.5), Quantile(bare, 0.99), goal,
            kDeviceBufferMs,
            game.empty()  ? "not measured"
            : p99 <= goal ? "holds"
                          : "MISSES",
            game.size(), kNotes);
        capture->Stop(milliseconds(500));
    } catch (const std::exception& e) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        std::printf("  not measured: %s\n", e.what());
    }
}

}  // namespace bench
