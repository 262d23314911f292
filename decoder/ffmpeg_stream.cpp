#include "decoder/decoded_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "decoder/av_error.h"

namespace platform::decoder {

namespace {

// Sound decoded ahead of the device, at most while looking for the next
// picture, and the picture's slack against it.
constexpr double kAudioAheadMs = 300;
constexpr double kMaxSoundAheadMs = 5000;
constexpr uint32_t kInterpolateMs = 20;
// A device that takes nothing for this long while it has sound is taken as gone.
constexpr uint32_t kDeviceStallMs = 500;
// Compressed pictures held while the sound is sparse in the file.
constexpr size_t kMaxQueuedPackets = 512;
// A picture whose time jumps further than this is damaged: it follows the last one.
constexpr double kMaxFrameStepMs = 1000;
// A decoder giving only errors this many times in a row has stopped delivering.
constexpr int kMaxDecodeErrors = 64;
// What opening the file and one pass of playing may spend reading it: a file
// that would take longer (gigabytes of filler to search) is not played, or
// ends where it is.
constexpr std::chrono::milliseconds kOpenBudget{800}, kPollBudget{250};
constexpr int kReadBlock = 32768;
// No intro is larger: a picture that is, is refused before it is decoded
// (FFmpeg's max_pixels), and the file with it.
constexpr int kMaxPictureSide = 4096;
constexpr const char* kMaxPixels = "16777216";  // kMaxPictureSide squared
constexpr const char* kTooLarge = "The picture is larger than 4096 x 4096";

// Why a file cannot be played, in the decoder's own words.
struct OpenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// The file as FFmpeg reads it: the descriptor the player opened and checked,
// never a name, each read and seek within the time the current step has.
struct Source {
    using Clock = std::chrono::steady_clock;
    int fd = -1;
    Clock::time_point deadline;
    AVIOContext* io = nullptr;

    explicit Source(int file) : fd(file) {
        auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBlock));
        if (buffer) io = avio_alloc_context(buffer, kReadBlock, 0, this, Read, nullptr, Seek);
        if (!io) av_free(buffer);
    }
    ~Source() {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
        if (fd >= 0) close(fd);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    void Allow(std::chrono::milliseconds budget) { deadline = Clock::now() + budget; }
    bool Over() const { return Clock::now() > deadline; }

    static int Read(void* opaque, uint8_t* to, int size) {
        auto& self = *static_cast<Source*>(opaque);
        if (self.Over()) return AVERROR_EXIT;
        ssize_t n;
        do n = read(self.fd, to, static_cast<size_t>(size));
        while (n < 0 && errno == EINTR);
        if (n < 0) return AVERROR(errno);
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto& self = *static_cast<Source*>(opaque);
        if (whence == AVSEEK_SIZE) {
            struct stat st {};
            return fstat(self.fd, &st) == 0 ? st.st_size : AVERROR(errno);
        }
        if (self.Over()) return AVERROR_EXIT;
        const off_t at = lseek(self.fd, offset, whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : at;
    }
    static int Interrupted(void* opaque) { return static_cast<Source*>(opaque)->Over(); }
    // The file names nothing else that is opened: no other file, no URL.
    static int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
        return AVERROR(EPERM);
    }
};

struct Decoder {
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    int index = -1;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    bool flushed = false;  // the end of the stream was sent
    bool done = false;     // and everything was taken out
    int errors = 0;

    ~Decoder() { avcodec_free_context(&codec); }

    // Opens the best stream of `type`; a file without one gives no decoder.
    void Open(AVFormatContext* format, AVMediaType type) {
        const AVCodec* found = nullptr;
        const int i = av_find_best_stream(format, type, -1, -1, &found, 0);
        if (i == AVERROR_STREAM_NOT_FOUND) return;
        if (i < 0) throw OpenError(AvErrorText(i));
        // A cover picture of a sound file is no video.
        if (format->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) return;
        index = i;
        stream = format->streams[i];
        codec = avcodec_alloc_context3(found);
        if (!codec) throw OpenError(AvErrorText(AVERROR(ENOMEM)));
        codec->max_pixels = int64_t{kMaxPictureSide} * kMaxPictureSide;
        int err = avcodec_parameters_to_context(codec, stream->codecpar);
        if (err >= 0) err = avcodec_open2(codec, found, nullptr);
        if (err < 0) throw OpenError(AvErrorText(err));
    }

    // Whether the pictures have grown past the largest: the decoder refused
    // them (and said so by a size of 0) or took a size beyond it.
    bool TooLarge() const {
        return codec->codec_type == AVMEDIA_TYPE_VIDEO &&
               (codec->width <= 0 || codec->height <= 0 || codec->width > kMaxPictureSide ||
                codec->height > kMaxPictureSide);
    }

    // A damaged packet is skipped; its picture or sound is lost.
    void Send(const AVPacket* packet) {
        if (flushed) return;
        if (!packet) flushed = true;
        avcodec_send_packet(codec, packet);
    }

    // True with a frame; false when the decoder needs more input or is done.
    bool Receive(AVFrame* frame) {
        while (!done) {
            const int err = avcodec_receive_frame(codec, frame);
            if (err >= 0) {
                errors = 0;
                return true;
            }
            if (err == AVERROR(EAGAIN)) return false;
            if (err == AVERROR_EOF || ++errors > kMaxDecodeErrors) done = true;
        }
        return false;
    }
};

struct Stream final : DecodedStream {
    std::unique_ptr<Source> source;  // outlives the format that reads it
    AVFormatContext* format = nullptr;
    Decoder video, audio;
    int64_t originMs = 0;
    double frameStepMs = 40;
    bool demuxEnd = false;
    std::deque<PacketPtr> videoPackets;
    PacketPtr packet{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};

    // The next picture, decoded ahead of its time.
    FramePtr next{av_frame_alloc()};
    bool nextReady = false;
    double nextMs = 0, lastMs = -1;
    bool shownAny = false;
    double shownMs = 0;  // of the picture on the display
    SwsContext* scaler = nullptr;

    // Sound: resampled stereo floats waiting for the device in the ring it
    // reads from, in the player's process.
    SoundRing* ring = nullptr;
    uint32_t ringFrames = 0;
    bool soundOn = false;
    int rate = 0;
    SwrContext* resampler = nullptr;
    double soundStartMs = -1;
    double soundEndMs = 0;  // of what has been decoded
    std::vector<float> converted;

    // The clock.
    bool started = false;
    int64_t lastConsumed = -1;
    uint32_t lastAdvanceTick = 0;
    double wallBaseMs = 0;
    uint32_t wallBaseTick = 0;
    double clockMs = 0;

    ~Stream() override {
        sws_freeContext(scaler);
        swr_free(&resampler);
        avformat_close_input(&format);
    }

    void Open(int fd, const char* container) {
        // The decoders' complaints about damage are of no use to a player.
        av_log_set_level(AV_LOG_FATAL);
        source = std::make_unique<Source>(fd);
        format = avformat_alloc_context();
        if (!source->io || !format) throw OpenError(AvErrorText(AVERROR(ENOMEM)));
        source->Allow(kOpenBudget);
        format->pb = source->io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->interrupt_callback = {Source::Interrupted, source.get()};
        format->io_open = Source::RefuseOpen;
        // The container named, never guessed from the contents, and no
        // protocol at all: what a file could name inside stays closed.
        const AVInputFormat* named = av_find_input_format(container);
        if (!named) throw OpenError(AvErrorText(AVERROR_DEMUXER_NOT_FOUND));
        format->format_whitelist = av_strdup(container);
        format->protocol_whitelist = av_strdup("");
        int err = avformat_open_input(&format, "", named, nullptr);
        if (err >= 0) {
            // What it decodes to learn the streams is bounded as the play is.
            std::vector<AVDictionary*> limits(format->nb_streams, nullptr);
            for (AVDictionary*& d : limits) av_dict_set(&d, "max_pixels", kMaxPixels, 0);
            err = avformat_find_stream_info(format, limits.data());
            for (AVDictionary*& d : limits) av_dict_free(&d);
        }
        // Which takes what it found by then when its reads are cut short.
        if (err >= 0 && source->Over()) err = AVERROR_EXIT;
        if (err < 0) throw OpenError(AvErrorText(err));
        video.Open(format, AVMEDIA_TYPE_VIDEO);
        audio.Open(format, AVMEDIA_TYPE_AUDIO);
        if (!video.codec && !audio.codec) throw OpenError(AvErrorText(AVERROR_STREAM_NOT_FOUND));
        if (video.codec && (video.codec->width <= 0 || video.codec->height <= 0))
            throw OpenError(AvErrorText(AVERROR_INVALIDDATA));
        if (video.codec && video.TooLarge()) throw OpenError(kTooLarge);
        if (format->start_time != AV_NOPTS_VALUE)
            originMs = av_rescale_q(format->start_time, AVRational{1, AV_TIME_BASE}, {1, 1000});
        if (video.stream) {
            const AVRational fps = av_guess_frame_rate(format, video.stream, nullptr);
            if (fps.num > 0 && fps.den > 0) frameStepMs = 1000.0 * fps.den / fps.num;
        }
    }

    // ---- sound ----

    void StartSound() {
        if (!audio.codec || !ring || rate <= 0) return;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        AVChannelLayout in{};
        if (av_channel_layout_copy(&in, &audio.codec->ch_layout) < 0 ||
            in.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, std::max(1, audio.codec->ch_layout.nb_channels));
        const int err =
            swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, rate, &in,
                                audio.codec->sample_fmt, audio.codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (err < 0 || swr_init(resampler) < 0) return;
        soundOn = true;
    }

    // Sound decoded and not yet taken, in frames; the device's count as of now.
    size_t Buffered(int64_t* taken = nullptr) const {
        const uint64_t took = ring->taken.load(std::memory_order_acquire);
        const uint64_t wrote = ring->written.load(std::memory_order_relaxed);
        if (taken) *taken = static_cast<int64_t>(took);
        return static_cast<size_t>(std::min<uint64_t>(wrote - took, ringFrames));
    }

    void QueueSound(const AVFrame* f) {
        // The sound plays as one run from its first time, as the device takes it.
        if (soundStartMs < 0) {
            soundStartMs = std::clamp(FrameMs(f, audio.stream, 0), 0.0, kMaxFrameStepMs);
            soundEndMs = soundStartMs;
        }
        if (f->sample_rate > 0) soundEndMs += 1000.0 * f->nb_samples / f->sample_rate;
        if (!soundOn) return;
        const int room = swr_get_out_samples(resampler, f->nb_samples);
        if (room <= 0) return;
        converted.resize(static_cast<size_t>(room) * 2);
        uint8_t* out = reinterpret_cast<uint8_t*>(converted.data());
        const int got = swr_convert(resampler, &out, room,
                                    const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got <= 0) return;
        // Never more than five seconds are ahead, so the ring has room for them.
        uint64_t at = ring->written.load(std::memory_order_relaxed);
        const size_t n = std::min<size_t>(static_cast<size_t>(got), ringFrames - Buffered());
        float* samples = ring->Samples();
        for (size_t i = 0; i < n; ++i, ++at) {
            samples[2 * (at % ringFrames)] = converted[2 * i];
            samples[2 * (at % ringFrames) + 1] = converted[2 * i + 1];
        }
        ring->written.store(at, std::memory_order_release);
    }

    void DrainSound() {
        while (audio.Receive(frame.get())) {
            QueueSound(frame.get());
            av_frame_unref(frame.get());
        }
    }

    // ---- reading ----

    double FrameMs(const AVFrame* f, const AVStream* s, double fallback) const {
        const int64_t pts = f->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return fallback;
        return static_cast<double>(av_rescale_q(pts, s->time_base, {1, 1000}) - originMs);
    }

    // Reads one packet: sound is decoded at once, pictures are queued.
    void ReadPacket() {
        if (av_read_frame(format, packet.get()) < 0) {
            // The end, or damage that cannot be read past: what came before is the file.
            demuxEnd = true;
            if (Sounding()) {
                audio.Send(nullptr);
                DrainSound();
            }
            return;
        }
        if (packet->stream_index == audio.index && Sounding()) {
            audio.Send(packet.get());
            DrainSound();
        } else if (packet->stream_index == video.index && video.codec && !video.done) {
            videoPackets.emplace_back(av_packet_clone(packet.get()));
        }
        av_packet_unref(packet.get());
    }

    // Whether the sound sets the time: when it plays, or when there is nothing else.
    bool Sounding() const { return audio.codec && (soundOn || !video.codec); }

    bool WantSound() {
        if (!Sounding() || audio.done || demuxEnd || videoPackets.size() >= kMaxQueuedPackets)
            return false;
        if (!soundOn) return soundEndMs < clockMs + kAudioAheadMs;
        return Buffered() < static_cast<size_t>(rate * kAudioAheadMs / 1000);
    }

    // A picture's time; a damaged one follows the last (the first starts the file).
    double PictureMs(const AVFrame* f) const {
        const double last = lastMs >= 0 ? lastMs : -frameStepMs;
        const double ms = FrameMs(f, video.stream, last + frameStepMs);
        if (ms <= last || ms > last + kMaxFrameStepMs) return last + frameStepMs;
        return std::max(ms, 0.0);
    }

    // Decodes the next picture into `next`; false when there is none left,
    // or none more in this pass: decoding keeps to its budget as reading does.
    // Throws when the pictures grow past the largest.
    bool DecodeNext() {
        while (!video.done) {
            const bool got = video.Receive(next.get());
            if (video.TooLarge() ||
                (got && (next->width > kMaxPictureSide || next->height > kMaxPictureSide)))
                throw std::runtime_error(kTooLarge);
            if (got) {
                lastMs = nextMs = PictureMs(next.get());
                return true;
            }
            if (source->Over()) return false;
            if (!videoPackets.empty()) {
                video.Send(videoPackets.front().get());
                videoPackets.pop_front();
            } else if (!demuxEnd) {
                // A picture far off in the file waits until the sound has played up to it.
                if (soundOn && Buffered() > static_cast<size_t>(rate * kMaxSoundAheadMs / 1000))
                    return false;
                ReadPacket();
            } else if (video.flushed) {
                video.done = true;
            } else {
                video.Send(nullptr);
            }
        }
        videoPackets.clear();
        return false;
    }

    // ---- the clock ----

    // The sound's position while it plays; the machine's clock where there is
    // no sound to follow.
    double Clock(uint32_t now) {
        double ms;
        if (soundOn) {
            int64_t taken = 0;
            const size_t buffered = Buffered(&taken);
            if (taken != lastConsumed) {
                lastConsumed = taken;
                lastAdvanceTick = now;
            }
            const double soundMs =
                std::max(soundStartMs, 0.0) + 1000.0 * static_cast<double>(taken) / rate;
            const uint32_t since = now - lastAdvanceTick;
            const bool noMoreSound = buffered == 0 && (audio.done || demuxEnd ||
                                                       videoPackets.size() >= kMaxQueuedPackets);
            if (noMoreSound) {
                // Time goes on from the end of the sound.
                ms = soundMs + since;
            } else if (since > kDeviceStallMs && buffered > 0) {
                // The device has stopped taking sound: the picture alone, from where it is.
                soundOn = false;
                wallBaseMs = clockMs;
                wallBaseTick = now;
                ms = clockMs;
            } else {
                // Between the device's requests, and while it waits for more sound.
                ms = soundMs + std::min(since, kInterpolateMs);
            }
        } else {
            ms = wallBaseMs + (now - wallBaseTick);
        }
        clockMs = std::max(clockMs, ms);
        return clockMs;
    }

    // ---- presenting ----

    bool Present(const Rect& rect, const AVFrame* f, PictureBuffer& out) {
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        if (w <= 0 || h <= 0 || f->width <= 0 || f->height <= 0) return false;
        scaler =
            sws_getCachedContext(scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                 w, h, AV_PIX_FMT_0RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        uint32_t* picture = out.Picture(w, h);
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(picture), nullptr, nullptr, nullptr};
        const int dstStride[4] = {4 * w, 0, 0, 0};
        return sws_scale(scaler, f->data, f->linesize, 0, f->height, dst, dstStride) > 0;
    }

    PollResult Poll(uint32_t now, const Rect& rect, PictureBuffer& out) override {
        source->Allow(kPollBudget);
        const double clock = Clock(now);
        PollResult result;
        while (WantSound()) ReadPacket();
        if (video.codec) {
            if (!nextReady) nextReady = DecodeNext();
            // Late pictures are decoded but only the latest due one is shown.
            FramePtr due;
            while (nextReady && nextMs <= clock) {
                due.reset(av_frame_clone(next.get()));
                shownMs = nextMs;
                av_frame_unref(next.get());
                nextReady = DecodeNext();
            }
            if (due) {
                result.picture = Present(rect, due.get(), out);
                shownAny = true;
            }
        }
        result.more = !Finished(clock);
        return result;
    }

    bool Finished(double clock) const {
        if (video.codec && (nextReady || !video.done)) return false;
        if (video.codec && shownAny && clock < shownMs + frameStepMs) return false;
        if (Sounding()) {
            if (!audio.done && !demuxEnd) return false;
            if (clock < soundEndMs || (soundOn && Buffered() > 0)) return false;
        }
        return true;
    }

    bool HasVideo() const override { return video.codec != nullptr; }
    bool HasSound() const override { return audio.codec != nullptr; }
    bool SoundPlays() const override { return soundOn; }

    Point VideoSize() const override {
        if (!video.codec) return {};
        return {video.codec->width, video.codec->height};
    }

    bool AtEnd() const override { return started && Finished(clockMs); }

    void Start(SoundRing* sound, uint32_t frames, int frameRate, uint32_t now) override {
        if (!soundOn && sound && frames > 0) {
            ring = sound;
            ringFrames = frames;
            rate = frameRate;
            StartSound();
        }
        started = true;
        wallBaseMs = clockMs;
        wallBaseTick = now;
        lastConsumed = -1;
    }

    void Stop() override { soundOn = false; }
};

}  // namespace

std::unique_ptr<DecodedStream> OpenDecodedStream(int fd, const char* format) {
    auto stream = std::make_unique<Stream>();
    stream->Open(fd, format);
    return stream;
}

}  // namespace platform::decoder
