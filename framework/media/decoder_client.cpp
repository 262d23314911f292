#include "framework/media/decoder_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/media/decoder_protocol.h"
#include "os/helper.h"
#include "os/packet.h"
#include "os/shared_memory.h"

namespace platform {

namespace {

// What the decoder may take to answer: its start (loading FFmpeg, slow from a
// cold disk) and the open, which has a budget of its own; then one pass of
// playing, whose reading and decoding keep to 250 ms, and a margin for the
// picture decoded last and its scaling. The game's thread waits that long at most.
constexpr int kOpenAnswerMs = 10000, kPollAnswerMs = 500;
// How often an open in progress looks whether it is still wanted.
constexpr int kCancelCheckMs = 10;

decoder::Request Ask(decoder::Op op) {
    decoder::Request request;
    request.op = op;
    return request;
}

}  // namespace

// A decoder process, started and waiting for the one file it will play.
class MediaDecoder {
public:
    MediaDecoder() : process_("morvane-decoder", decoder::kSocketFd) {}

    // One request and its reply; throws when the decoder does not answer in
    // time or has gone (reaped at once, so that no dead process stays behind).
    // `cancelled` turning true ends the decoder and the wait.
    decoder::Reply Call(const decoder::Request& request, int fdOut, int& fdIn, int answerMs,
                        const std::atomic<bool>* cancelled = nullptr) {
        if (!process_.Running()) throw EMCIDeviceError(process_.Error());
        const int s = process_.Socket();
        if (!os::SendPacket(s, &request, sizeof request, fdOut)) Stopped();
        for (int waited = 0;; waited += kCancelCheckMs) {
            if (cancelled && cancelled->load()) {
                process_.Kill();
                throw EMCIDeviceError("The open was given up");
            }
            if (os::WaitReadable(s, cancelled ? kCancelCheckMs : answerMs)) break;
            if (!cancelled || waited >= answerMs) {
                process_.Kill();
                throw EMCIDeviceError("The decoder does not answer");
            }
        }
        decoder::Reply reply;
        if (!os::ReceivePacket(s, &reply, sizeof reply, fdIn)) Stopped();
        reply.error[sizeof reply.error - 1] = '\0';
        return reply;
    }
    // A request of playing: what the decoder could not do throws its reason.
    decoder::Reply Call(const decoder::Request& request, int fdOut, int& fdIn) {
        decoder::Reply reply = Call(request, fdOut, fdIn, kPollAnswerMs);
        if (reply.ok) return reply;
        if (fdIn >= 0) close(fdIn);
        fdIn = -1;
        throw EMCIDeviceError(reply.error);
    }
    decoder::Reply Call(const decoder::Request& request, int fdOut = -1) {
        int fdIn = -1;
        decoder::Reply reply = Call(request, fdOut, fdIn);
        if (fdIn >= 0) close(fdIn);
        return reply;
    }

private:
    [[noreturn]] void Stopped() {
        process_.Kill();
        throw EMCIDeviceError("The decoder has stopped");
    }

    os::HelperProcess process_;
};

namespace {

// A file the decoder process plays: its sound through the ring into the
// machine's audio device, its pictures presented from the decoder's buffer.
class RemoteStream final : public MediaStream, public AudioSource {
public:
    RemoteStream(std::shared_ptr<MediaDecoder> decoder, const decoder::Reply& opened)
        : decoder_(std::move(decoder)),
          hasVideo_(opened.hasVideo),
          hasSound_(opened.hasSound),
          videoSize_(opened.videoSize) {}
    ~RemoteStream() override { Detach(); }

    bool HasVideo() const override { return hasVideo_; }
    Point VideoSize() const override { return videoSize_; }
    bool AtEnd() const override { return atEnd_; }

    void Start(System& machine) override {
        machine_ = &machine;
        decoder::Request request = Ask(decoder::Op::kStart);
        if (hasSound_ && !attached_ && machine.AttachAudio(this, rate_)) {
            attached_ = true;
            // One ring for the stream's life, at the device's rate.
            if (!ring_.At() && rate_ > 0 && !MakeRing()) {
                // Past the file-size limit, say: the sound cannot be handed over.
                const int why = errno;
                Detach();
                throw EMCIDeviceError(std::strerror(why));
            }
            if (!ringAt_.load() || rate_ != ringRate_) Detach();
        }
        request.rate = attached_ ? rate_ : 0;
        request.nowMs = machine.TickMs();
        Settle(decoder_->Call(request, request.rate > 0 ? ring_.Fd() : -1));
    }

    bool Poll(VideoDisplay* display, const Rect& rect) override {
        decoder::Request request = Ask(decoder::Op::kPoll);
        request.nowMs = machine_->TickMs();
        request.rect = rect;
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        int fd = -1;
        const decoder::Reply reply = decoder_->Call(request, -1, fd);
        if (fd >= 0 && reply.newBuffer && w > 0 && h > 0) {
            // Sealed, so that a decoder gone wrong cannot cut it under us.
            picture_ = os::SharedMemory::Map(fd, size_t(w) * size_t(h) * 4, false, true);
            pictureSize_ = {w, h};
            if (!picture_.At()) throw EMCIDeviceError("The decoder's picture cannot be read");
        } else if (fd >= 0) {
            close(fd);
        }
        Settle(reply);
        if (reply.picture && display && picture_.At() && pictureSize_ == Point{w, h})
            display->PresentVideo({rect.left, rect.top},
                                  static_cast<const uint32_t*>(picture_.At()), w, h);
        return reply.more;
    }

    void Stop() override {
        Detach();
        // A decoder that has gone has nothing left to stop.
        try {
            Settle(decoder_->Call(Ask(decoder::Op::kStop)));
        } catch (const EMCIDeviceError&) {
        }
    }

    // Audio thread, device lock held.
    void Render(float* stereo, int frames) override {
        decoder::SoundRing* ring = ringAt_.load(std::memory_order_acquire);
        if (!ring) return;
        const uint64_t taken = ring->taken.load(std::memory_order_relaxed);
        const uint64_t written = ring->written.load(std::memory_order_acquire);
        // The decoder's count is checked, not trusted.
        const uint64_t n = std::min<uint64_t>(
            {written - taken, ringFrames_, static_cast<uint64_t>(std::max(frames, 0))});
        const float* samples = ring->Samples();
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t at = (taken + i) % ringFrames_;
            stereo[2 * i] = samples[2 * at];
            stereo[2 * i + 1] = samples[2 * at + 1];
        }
        ring->taken.store(taken + n, std::memory_order_release);
    }

private:
    bool MakeRing() {
        ringFrames_ = static_cast<uint32_t>(rate_) * decoder::kRingSeconds;
        // Sealed, as the pictures are: a decoder gone wrong that could cut it
        // would bring the audio thread down on a read past its end.
        ring_ =
            os::SharedMemory::Make("morvane-sound", decoder::SoundRing::Bytes(ringFrames_), true);
        if (!ring_.At()) return false;
        ringRate_ = rate_;
        ringAt_.store(static_cast<decoder::SoundRing*>(ring_.At()), std::memory_order_release);
        return true;
    }

    // What a reply says of the stream.
    void Settle(const decoder::Reply& reply) {
        atEnd_ = reply.atEnd;
        if (!reply.soundPlays) Detach();
    }

    void Detach() {
        if (attached_) machine_->DetachAudio(this);
        attached_ = false;
    }

    std::shared_ptr<MediaDecoder> decoder_;
    bool hasVideo_, hasSound_;
    Point videoSize_;
    bool atEnd_ = false;
    System* machine_ = nullptr;
    bool attached_ = false;
    int rate_ = 0;
    os::SharedMemory ring_;
    std::atomic<decoder::SoundRing*> ringAt_{nullptr};  // read by the audio thread
    uint32_t ringFrames_ = 0;
    int ringRate_ = 0;
    os::SharedMemory picture_;
    Point pictureSize_;
};

// Reached from the game's thread only.
std::shared_ptr<MediaDecoder> preloaded;

}  // namespace

const char* InputFormatOf(const std::string& path) {
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return nullptr;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"avi", "wav"})
        if (ext == known) return known;
    return nullptr;
}

void PreloadMediaDecoder() {
    if (!preloaded) preloaded = std::make_shared<MediaDecoder>();
}

std::shared_ptr<MediaDecoder> AcquireMediaDecoder() {
    if (preloaded) return std::exchange(preloaded, nullptr);
    return std::make_shared<MediaDecoder>();
}

std::unique_ptr<MediaStream> OpenMediaStream(std::shared_ptr<MediaDecoder> decoder,
                                             const std::string& path,
                                             const std::atomic<bool>* cancelled) {
    const char* format = InputFormatOf(path);
    if (!format) throw EMCIDeviceError("Unknown file type");
    // What is opened is what is checked and read: no name is looked up again,
    // and nothing but a regular file (no FIFO, no device) is read from.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw EMCIDeviceError(std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EMCIDeviceError("Not a regular file");
    }
    decoder::Request request = Ask(decoder::Op::kOpen);
    std::snprintf(request.format, sizeof request.format, "%s", format);
    int none = -1;
    decoder::Reply reply;
    try {
        reply = decoder->Call(request, fd, none, kOpenAnswerMs, cancelled);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (none >= 0) ::close(none);
    if (!reply.ok) throw EMCIDeviceError(reply.error);
    return std::make_unique<RemoteStream>(std::move(decoder), reply);
}

std::unique_ptr<MediaStream> OpenMediaStream(const std::string& path) {
    return OpenMediaStream(AcquireMediaDecoder(), path);
}

}  // namespace platform
