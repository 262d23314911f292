// The decoder process's stream over any file: opened as AVI through the same
// descriptor-reading AVIOContext as the game's (the bytes in a memory file),
// then played along a clock of its own with a device taking its sound in
// real time, its pictures scaled and checked, until it ends or for 20
// seconds of its clock.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "decoder/decoded_stream.h"

namespace {

using platform::decoder::SoundRing;

constexpr platform::Rect kRect{0, 0, 64, 48};
constexpr int kRate = 48000;
constexpr uint32_t kRingFrames = kRate * platform::decoder::kRingSeconds;
constexpr uint32_t kPassMs = 40;

struct Buffer final : platform::decoder::PictureBuffer {
    std::vector<uint32_t> pixels;
    uint32_t* Picture(int width, int height) override {
        if (width != 64 || height != 48) std::abort();
        pixels.assign(size_t(width) * size_t(height), 0);
        return pixels.data();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("demo.avi", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return 0;
    }
    std::unique_ptr<platform::decoder::DecodedStream> stream;
    try {
        stream = platform::decoder::OpenDecodedStream(fd, "avi");
    } catch (const std::runtime_error& e) {
        if (!*e.what()) std::abort();  // a failure says why
        return 0;
    }
    std::vector<char> memory(SoundRing::Bytes(kRingFrames));
    auto* ring = new (memory.data()) SoundRing{};
    Buffer picture;
    uint32_t now = 0;
    stream->Start(ring, kRingFrames, kRate, now);
    for (int pass = 0; pass < 500; ++pass) {
        platform::decoder::PollResult result;
        try {
            result = stream->Poll(now, kRect, picture);
        } catch (const std::runtime_error& e) {
            if (!*e.what()) std::abort();  // so does a failure of the play
            break;
        }
        // Every pixel of a picture is there to read.
        uint32_t sum = 0;
        if (result.picture)
            for (uint32_t p : picture.pixels) sum += p;
        static_cast<void>(sum);
        if (!result.more) break;
        now += kPassMs;
        const uint64_t buffered = ring->written - ring->taken;
        if (buffered > kRingFrames) std::abort();
        ring->taken += std::min<uint64_t>(buffered, kRate * kPassMs / 1000);
    }
    stream->Stop();
    return 0;
}
