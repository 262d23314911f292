// The decoder module over any file: opened as AVI through the same
// descriptor-reading AVIOContext as the game's (the bytes in a memory file),
// then played on the simulated machine, its pictures scaled and checked,
// until it ends or for 20 seconds of its clock.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/media/media_stream.h"
#include "machines/sim/sim_system.h"

namespace {

constexpr platform::Rect kRect{0, 0, 64, 48};

struct Display final : platform::VideoDisplay {
    void PresentVideo(platform::Point at, const uint32_t* xrgb, int width, int height) override {
        if (at.x != 0 || at.y != 0 || width != 64 || height != 48) std::abort();
        // Every pixel of the picture is there to read.
        uint32_t sum = 0;
        for (int i = 0; i < width * height; ++i) sum += xrgb[i];
        static_cast<void>(sum);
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
    std::string error;
    std::unique_ptr<platform::MediaStream> stream(
        morvane_open_media_stream(fd, "avi", nullptr, &error));
    if (!stream) {
        if (error.empty()) std::abort();  // a failure says why
        return 0;
    }
    platform::SimSystem machine;
    Display display;
    stream->Start(machine);
    for (int pass = 0; pass < 500 && stream->Poll(&display, kRect); ++pass) machine.SleepMs(40);
    stream->Stop();
    return 0;
}
