/*
 * Encodes pictures and stereo sound as they are handed over and muxes them into one container
 * through FFmpeg. The constructor sets up the streams the format asks for and writes the header.
 * AddFrame and AddSound then convert their input, stamp it with a time and pass it to Encode,
 * which moves finished packets on to the muxer. Sound is queued until a whole block is there,
 * while a picture goes straight to its encoder. Finish drains what is left and writes the trailer,
 * so it belongs after the last picture and sample.
 */
#include "media_writer/media_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

#include "decoder/av_error.h"

namespace platform {

namespace {

// Fine quantiser: flat areas and thin lines stay clean.
constexpr int kQuantiser = 3;
constexpr int kKeyFrameInterval = 25;
constexpr int kSoundBlock = 1024;

// FFmpeg reports errors as negative codes; zero and positive results are successes and pass.
void Check(int err, const char* what) {
    if (err >= 0) return;
    throw MediaWriteError(std::string(what) + ": " + AvErrorText(err));
}

// One stream's encoding state. The codec context and the frame are owned here; the stream belongs
// to the format context and goes with it, and the encoder is FFmpeg's own static description. A
// null codec means the file has no such stream, which AddFrame, AddSound and Finish test for.
struct Encoder {
    const AVCodec* encoder = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    int64_t next = 0;  // pts of the next frame, in the codec's time base

    ~Encoder() {
        av_frame_free(&frame);
        avcodec_free_context(&codec);
    }
};

}  // namespace

struct MediaWriter::Impl {
    MediaFormat format;
    AVFormatContext* out = nullptr;
    Encoder video, audio;
    SwsContext* converter = nullptr;
    AVPacket* packet = av_packet_alloc();
    // Left and right alternate, so the size is always even.
    std::vector<int16_t> sound;  // samples waiting for a whole block
    bool headerWritten = false, finished = false;

    // Runs also when Open throws halfway, since impl_ is built by then; headerWritten keeps a
    // trailer out of a file that has no header. The trailer is written through out->pb, so it must
    // precede the close, and the context that holds pb is freed after both. Sound still queued is
    // not encoded here: only Finish does that.
    ~Impl() {
        if (out && headerWritten && !finished) av_write_trailer(out);
        if (out && !(out->oformat->flags & AVFMT_NOFILE)) avio_closep(&out->pb);
        avformat_free_context(out);
        sws_freeContext(converter);
        av_packet_free(&packet);
    }

    void AddStream(Encoder& e, AVCodecID id, const char* what) {
        e.encoder = avcodec_find_encoder(id);
        if (!e.encoder) throw MediaWriteError(std::string("No encoder for ") + what);
        e.stream = avformat_new_stream(out, nullptr);
        e.codec = avcodec_alloc_context3(e.encoder);
        e.frame = av_frame_alloc();
        if (!e.stream || !e.codec || !e.frame) throw MediaWriteError("Out of memory");
    }

    void OpenStream(Encoder& e, const char* what) {
        // Must be set before the codec opens: the codec's headers then go into its extradata
        // rather than into the packets. The parameters are copied after opening so that the stream
        // gets that extradata.
        if (out->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        Check(avcodec_open2(e.codec, e.encoder, nullptr), what);
        Check(avcodec_parameters_from_context(e.stream->codecpar, e.codec), what);
        e.stream->time_base = e.codec->time_base;
    }

    void Open(const std::string& path) {
        Check(avformat_alloc_output_context2(&out, nullptr, nullptr, path.c_str()), "Container");
        if (format.width > 0) {
            AddStream(video, AV_CODEC_ID_MPEG4, "MPEG-4 Visual");
            AVCodecContext* c = video.codec;
            c->width = format.width;
            c->height = format.height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = {1, format.framesPerSecond};
            c->framerate = {format.framesPerSecond, 1};
            c->gop_size = kKeyFrameInterval;
            // Holds the quantiser fixed instead of aiming at a bit rate. The quality is counted in
            // lambda units, hence the factor.
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * kQuantiser;
            OpenStream(video, "Video encoder");
            video.frame->format = c->pix_fmt;
            video.frame->width = c->width;
            video.frame->height = c->height;
            Check(av_frame_get_buffer(video.frame, 0), "Picture");
            // The size is the same on both sides, so this changes only the pixel format, with
            // chroma at half the width and height.
            converter = sws_getContext(c->width, c->height, AV_PIX_FMT_0RGB32, c->width, c->height,
                                       c->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!converter) throw MediaWriteError("No colour converter");
        }
        if (format.sampleRate > 0) {
            AddStream(audio, AV_CODEC_ID_PCM_S16LE, "PCM");
            AVCodecContext* c = audio.codec;
            c->sample_fmt = AV_SAMPLE_FMT_S16;
            c->sample_rate = format.sampleRate;
            c->time_base = {1, format.sampleRate};
            const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            Check(av_channel_layout_copy(&c->ch_layout, &stereo), "Channels");
            OpenStream(audio, "Sound encoder");
        }
        // Formats flagged NOFILE do without an output of ours. For the others it must be open
        // before the header is written.
        if (!(out->oformat->flags & AVFMT_NOFILE))
            Check(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), path.c_str());
        Check(avformat_write_header(out, nullptr), "Header");
        headerWritten = true;
    }

    // Feeds one frame and writes every packet that is ready. EAGAIN means the encoder wants more
    // input first, so a frame may yield no packet yet. A null frame starts the drain, which ends
    // with EOF; after that the encoder takes no more frames.
    void Encode(Encoder& e, const AVFrame* f) {
        Check(avcodec_send_frame(e.codec, f), "Encoding");
        for (;;) {
            const int err = avcodec_receive_packet(e.codec, packet);
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
            Check(err, "Encoding");
            // The muxer may have chosen another time base while writing the header: picture 3 at
            // 25 pictures a second is 3 in units of 1/25, but 120 in units of 1/1000.
            av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
            packet->stream_index = e.stream->index;
            // Takes over the packet's data and leaves it blank, so one packet can serve both
            // streams. The muxer may hold packets back to put the two streams in time order.
            Check(av_interleaved_write_frame(out, packet), "Writing");
        }
    }

    // Moves the oldest `frames` stereo pairs from the queue to the encoder; the queue must hold at
    // least that many. The frame gets a new buffer each time, as the encoder may still refer to
    // the last one and the final block may be shorter.
    void WriteSoundBlock(int frames) {
        AVFrame* f = audio.frame;
        av_frame_unref(f);
        f->format = audio.codec->sample_fmt;
        f->sample_rate = audio.codec->sample_rate;
        f->nb_samples = frames;
        Check(av_channel_layout_copy(&f->ch_layout, &audio.codec->ch_layout), "Channels");
        Check(av_frame_get_buffer(f, 0), "Sound");
        std::copy_n(sound.begin(), 2 * frames, reinterpret_cast<int16_t*>(f->data[0]));
        sound.erase(sound.begin(), sound.begin() + 2 * frames);
        // Time is counted in samples per channel, so whole blocks start at 0, 1024, 2048 and so
        // on.
        f->pts = audio.next;
        audio.next += frames;
        Encode(audio, f);
    }
};

MediaWriter::MediaWriter(const std::string& path, const MediaFormat& format)
    : impl_(std::make_unique<Impl>()) {
    impl_->format = format;
    impl_->Open(path);
}

MediaWriter::~MediaWriter() = default;

void MediaWriter::AddFrame(const uint32_t* xrgb) {
    Impl& s = *impl_;
    if (!s.video.codec) throw MediaWriteError("The file has no pictures");
    // The encoder may still refer to the previous picture's buffer; the frame then gets one of its
    // own before it is drawn over.
    Check(av_frame_make_writable(s.video.frame), "Picture");
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(xrgb), nullptr, nullptr, nullptr};
    // Rows follow each other without padding: at a width of 640 each takes 2560 bytes.
    const int srcStride[4] = {4 * s.format.width, 0, 0, 0};
    sws_scale(s.converter, src, srcStride, 0, s.format.height, s.video.frame->data,
              s.video.frame->linesize);
    s.video.frame->pts = s.video.next++;
    s.Encode(s.video, s.video.frame);
}

// With an empty queue, 1500 frames add 3000 values: one block of 2048 is written and 952 wait for
// the next call or for Finish.
void MediaWriter::AddSound(const float* stereo, int frames) {
    Impl& s = *impl_;
    if (!s.audio.codec) throw MediaWriteError("The file has no sound");
    // Clamping comes before scaling so that loud input cannot overflow 16 bits: 2.0 becomes 32767
    // and -1.0 becomes -32767.
    for (int i = 0; i < 2 * frames; ++i)
        s.sound.push_back(
            static_cast<int16_t>(std::lround(std::clamp(stereo[i], -1.0f, 1.0f) * 32767)));
    while (s.sound.size() >= 2 * static_cast<size_t>(kSoundBlock)) s.WriteSoundBlock(kSoundBlock);
}

void MediaWriter::Finish() {
    Impl& s = *impl_;
    if (s.finished) return;
    if (s.audio.codec) {
        // The remainder is less than a block, and must go in before the null frame ends the
        // stream.
        if (!s.sound.empty()) s.WriteSoundBlock(static_cast<int>(s.sound.size() / 2));
        s.Encode(s.audio, nullptr);
    }
    if (s.video.codec) s.Encode(s.video, nullptr);
    Check(av_write_trailer(s.out), "Trailer");
    s.finished = true;
}

}  // namespace platform
