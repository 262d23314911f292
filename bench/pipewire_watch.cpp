// The watch on a PipeWire sink: a native capture of the default sink's
// monitor, asking for no period of its own, so that the graph runs at the
// period its players asked for. Each graph cycle the monitor gives what the
// sink took in the cycle before (a real-time player's buffer, handed to the
// sink in the cycle it is made, arrives here one cycle later), so a sample's
// time at the sink is that cycle's start on the graph's clock
// (CLOCK_MONOTONIC) plus its place in the buffer, free of this program's own
// wake-up. On stdout, after "ready":
//   onset <ns> <ns at -60 dBFS> <period frames> <rate>
//       the first sample a 16-bit device would not round to silence, after
//       200 ms that it would, and the first sample of that tone at -60 dBFS
//       (-1 when the tone stays below it for 50 ms)
//   gap <ns> <frames>
//       a run of exact silence, at least 32 frames and under 100 ms long,
//       between sounding samples: what a player's stream that missed its
//       cycle leaves at the sink
// It runs until stdin closes.
#include <pipewire/pipewire.h>
#include <spa/node/io.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr float kStep = 1.5e-5f;  // half of 16-bit sound's smallest step
constexpr float kMinus60Dbfs = 1e-3f;
constexpr int kRate = 48000;
constexpr int64_t kQuietFrames = kRate / 5;
constexpr int64_t kLoudWithinFrames = kRate / 20;
constexpr int64_t kGapMinFrames = 32, kGapMaxFrames = kRate / 10;

struct Event {
    char kind;                        // 'o' onset, 'g' gap
    int64_t ns, ns2, frames, period;  // an onset's frames: the graph's rate
};

// The real-time thread's events for the main thread: one writer, one reader.
class Events {
public:
    void Push(const Event& e) {
        const uint32_t w = write_.load(std::memory_order_relaxed);
        if (w - read_.load(std::memory_order_acquire) >= ring_.size()) return;  // full: dropped
        ring_[w % ring_.size()] = e;
        write_.store(w + 1, std::memory_order_release);
    }
    bool Pop(Event& e) {
        const uint32_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return false;
        e = ring_[r % ring_.size()];
        read_.store(r + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<Event, 256> ring_{};
    std::atomic<uint32_t> write_{0}, read_{0};
};

struct Watch {
    pw_stream* stream = nullptr;
    spa_io_position* position = nullptr;
    spa_hook listener{};
    Events events;
    int64_t previousCycleNs = -1;  // the cycle whose samples the monitor gives now
    int64_t previousPeriod = 0, previousRate = kRate;  // the graph's, in its frames
    // Counted in frames since the stream began.
    int64_t frame = 0;
    int64_t quietSince = 0;   // first frame of the current run below kStep
    int64_t zeroSince = -1;   // first frame of the current run of exact silence
    int64_t onsetFrame = -1;  // the current tone's onset, until -60 dBFS is reached
    int64_t onsetNs = 0, onsetPeriod = 0, onsetRate = kRate;
    bool sounding = false;
};

void OnIoChanged(void* data, uint32_t id, void* area, uint32_t) {
    if (id == SPA_IO_Position)
        static_cast<Watch*>(data)->position = static_cast<spa_io_position*>(area);
}

void OnProcess(void* data) {
    auto& w = *static_cast<Watch*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(w.stream);
    if (!buffer) return;
    const spa_data& d = buffer->buffer->datas[0];
    const int64_t cycleNs = w.position ? int64_t(w.position->clock.nsec) : -1;
    const int64_t period = w.position ? int64_t(w.position->clock.duration) : 0;
    if (d.data && d.chunk && w.previousCycleNs >= 0) {
        const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        const auto* in =
            reinterpret_cast<const float*>(static_cast<const uint8_t*>(d.data) + offset);
        const int64_t frames =
            int64_t(std::min(d.chunk->size, d.maxsize - offset)) / int64_t(2 * sizeof(float));
        for (int64_t i = 0; i < frames; ++i, ++w.frame) {
            const float v = std::max(std::fabs(in[2 * i]), std::fabs(in[2 * i + 1]));
            // The buffer holds this program's format: kRate frames a second.
            const int64_t ns = w.previousCycleNs + i * 1000000000 / kRate;
            if (v == 0.0f) {
                if (w.zeroSince < 0) w.zeroSince = w.frame;
            } else {
                const int64_t zeros = w.zeroSince < 0 ? 0 : w.frame - w.zeroSince;
                if (w.sounding && zeros >= kGapMinFrames && zeros < kGapMaxFrames)
                    w.events.Push({'g', ns - zeros * 1000000000 / kRate, 0, zeros, 0});
                w.zeroSince = -1;
                w.sounding = true;
            }
            if (v < kStep) {
                if (w.frame - w.quietSince > kGapMaxFrames) w.sounding = false;
            } else {
                if (w.frame - w.quietSince >= kQuietFrames) {
                    w.onsetFrame = w.frame;
                    w.onsetNs = ns;
                    w.onsetPeriod = w.previousPeriod;
                    w.onsetRate = w.previousRate;
                }
                w.quietSince = w.frame + 1;
            }
            if (w.onsetFrame >= 0 &&
                (v >= kMinus60Dbfs || w.frame - w.onsetFrame > kLoudWithinFrames)) {
                w.events.Push(
                    {'o', w.onsetNs, v >= kMinus60Dbfs ? ns : -1, w.onsetRate, w.onsetPeriod});
                w.onsetFrame = -1;
            }
        }
    }
    w.previousCycleNs = cycleNs;
    w.previousPeriod = period;
    if (w.position && w.position->clock.rate.denom) w.previousRate = w.position->clock.rate.denom;
    pw_stream_queue_buffer(w.stream, buffer);
}

}  // namespace

int main(int argc, char** argv) {
    pw_init(&argc, &argv);
    pw_thread_loop* loop = pw_thread_loop_new("watch", nullptr);
    if (!loop) return 1;
    Watch w;
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.io_changed = OnIoChanged;
        e.process = OnProcess;
        return e;
    }();
    // Its data thread at real-time priority, as a desktop's clients have it.
    pw_context* context =
        pw_context_new(pw_thread_loop_get_loop(loop),
                       pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    if (!core) return 1;
    w.stream = pw_stream_new(core, "watch",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                                               "Capture", PW_KEY_STREAM_CAPTURE_SINK, "true",
                                               PW_KEY_NODE_NAME, "morvane-watch", nullptr));
    if (w.stream) pw_stream_add_listener(w.stream, &w.listener, &events, &w);
    uint8_t pod[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(pod, sizeof pod);
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32;
    info.channels = 2;
    info.rate = kRate;
    const spa_pod* params[] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
    if (!w.stream ||
        pw_stream_connect(w.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                          PW_STREAM_FLAG_RT_PROCESS),
                          params, 1) != 0 ||
        pw_thread_loop_start(loop) != 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    std::atomic<bool> done{false};
    std::thread input([&] {
        for (std::string line; std::getline(std::cin, line);) {
        }
        done = true;
    });
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (Event e; w.events.Pop(e);) {
            if (e.kind == 'o')
                std::printf("onset %lld %lld %lld %lld\n", (long long)e.ns, (long long)e.ns2,
                            (long long)e.period, (long long)e.frames);
            else
                std::printf("gap %lld %lld\n", (long long)e.ns, (long long)e.frames);
        }
        std::fflush(stdout);
    }
    input.join();
    pw_thread_loop_stop(loop);
    pw_stream_destroy(w.stream);
    pw_core_disconnect(core);
    pw_context_destroy(context);
    pw_thread_loop_destroy(loop);
    pw_deinit();
    return 0;
}
