// morvane-decoder: the player's decoder process. It answers the player's
// requests on its socket (decoder_protocol.h) one at a time and ends when the
// player closes it or goes.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "decoder/decoded_stream.h"
#include "os/packet.h"
#include "os/shared_memory.h"

namespace platform::decoder {

namespace {

// The address space the decoder may have: its libraries and demo.avi take
// about 190 MB; a file that would make it take more is not played. The
// sanitizers' shadow memory needs terabytes of address space: not there.
#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_DECODER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_DECODER_SANITIZED 1
#endif
#endif
#ifndef MORVANE_DECODER_SANITIZED
constexpr rlim_t kAddressSpace = rlim_t{512} << 20;

void LimitAddressSpace() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kAddressSpace) return;
    limit.rlim_cur = limit.rlim_max = kAddressSpace;
    setrlimit(RLIMIT_AS, &limit);
}
#else
void LimitAddressSpace() {}
#endif

// Pictures go into memory of their own the player maps, made anew when the
// size changes and sealed so that it can neither shrink nor grow under the player.
class SharedPicture final : public PictureBuffer {
public:
    uint32_t* Picture(int width, int height) override {
        if (width != width_ || height != height_ || !memory_.At()) {
            memory_ =
                os::SharedMemory::Make("morvane-picture", size_t(width) * size_t(height) * 4, true);
            if (!memory_.At()) throw std::runtime_error(std::strerror(errno));
            width_ = width;
            height_ = height;
            fresh_ = true;
        }
        return static_cast<uint32_t*>(memory_.At());
    }
    // The descriptor to send with the next reply when the buffer is new, else -1.
    int TakeFresh() { return std::exchange(fresh_, false) ? memory_.Fd() : -1; }

private:
    os::SharedMemory memory_;
    int width_ = 0, height_ = 0;
    bool fresh_ = false;
};

void SetError(Reply& reply, const char* text) {
    std::snprintf(reply.error, sizeof reply.error, "%s", text);
}

class Server {
public:
    // Answers one request; false when the conversation is over.
    bool Serve(const Request& request, int fd) {
        Reply reply;
        int out = -1;
        try {
            switch (request.op) {
                case Op::kOpen:
                    Open(request, fd, reply);
                    break;
                case Op::kStart:
                    Start(request, fd);
                    reply.ok = true;
                    break;
                case Op::kPoll: {
                    if (!stream_) throw std::runtime_error("No file is open");
                    const PollResult r = stream_->Poll(request.nowMs, request.rect, picture_);
                    reply.more = r.more;
                    reply.picture = r.picture;
                    out = picture_.TakeFresh();
                    reply.newBuffer = out >= 0;
                    reply.ok = true;
                    break;
                }
                case Op::kStop:
                    if (stream_) stream_->Stop();
                    reply.ok = true;
                    break;
                default:
                    if (fd >= 0) close(fd);
                    return false;
            }
        } catch (const std::exception& e) {
            reply.ok = false;
            SetError(reply, e.what());
        }
        if (stream_) {
            reply.atEnd = stream_->AtEnd();
            reply.soundPlays = stream_->SoundPlays();
        }
        return os::SendPacket(kSocketFd, &reply, sizeof reply, out);
    }

private:
    void Open(const Request& request, int fd, Reply& reply) {
        if (stream_ || fd < 0) {
            if (fd >= 0) close(fd);
            SetError(reply, "One file per decoder");
            return;
        }
        char format[sizeof request.format + 1] = {};
        std::memcpy(format, request.format, sizeof request.format);
        try {
            stream_ = OpenDecodedStream(fd, format);
        } catch (const std::exception& e) {
            SetError(reply, e.what());
            return;
        }
        reply.ok = true;
        reply.hasVideo = stream_->HasVideo();
        reply.hasSound = stream_->HasSound();
        reply.videoSize = stream_->VideoSize();
    }

    void Start(const Request& request, int fd) {
        if (!stream_) {
            if (fd >= 0) close(fd);
            throw std::runtime_error("No file is open");
        }
        // The ring is the stream's for good once mapped: the sound may still be in it.
        if (!ring_.At() && fd >= 0 && request.rate > 0) {
            const uint32_t frames = static_cast<uint32_t>(request.rate) * kRingSeconds;
            ring_ = os::SharedMemory::Map(fd, SoundRing::Bytes(frames), true);
            if (!ring_.At()) throw std::runtime_error("The sound ring cannot be mapped");
            ringFrames_ = frames;
        } else if (fd >= 0) {
            close(fd);
        }
        auto* ring = static_cast<SoundRing*>(ring_.At());
        stream_->Start(ring && request.rate > 0 ? ring : nullptr, ringFrames_, request.rate,
                       request.nowMs);
    }

    std::unique_ptr<DecodedStream> stream_;
    SharedPicture picture_;
    os::SharedMemory ring_;
    uint32_t ringFrames_ = 0;
};

}  // namespace

}  // namespace platform::decoder

int main() {
    using namespace platform::decoder;
    // Nobody is left to answer once the player has gone.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Its life is the player's: the terminal's signals reach the whole process
    // group, and the player, which decides what they end, ends this with it.
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_IGN);
    // A picture buffer past the file-size limit is a failure to report, not a death.
    std::signal(SIGXFSZ, SIG_IGN);
    LimitAddressSpace();
    Server server;
    Request request;
    int fd = -1;
    while (platform::os::ReceivePacket(kSocketFd, &request, sizeof request, fd))
        if (!server.Serve(request, fd)) break;
    return 0;
}
