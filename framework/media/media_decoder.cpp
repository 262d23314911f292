/*
 * Opens media files through a decoder in a shared library and returns streams that keep that
 * library's module object alive. AcquireMediaDecoder takes the module from a living stream, from
 * the preload or from a fresh load; OpenMediaStream then checks the file, passes its descriptor to
 * the module's entry point and wraps the result. Ownership is shared between streams, and the last
 * owner to go releases the module. The two variables behind preloading and acquiring have no lock,
 * so both calls belong on one thread.
 */
#include "framework/media/media_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>
#include <utility>

#include "machine_interface/process/module.h"

namespace platform {

class MediaDecoder {
public:
    // A failed lookup does not throw here: open_ stays null and Open reports the module's error.
    MediaDecoder() : module_("libmorvane_decoder.so") {
        open_ = reinterpret_cast<decltype(&morvane_open_media_stream)>(
            module_.Entry("morvane_open_media_stream"));
    }

    MediaStream* Open(const std::string& path, const std::atomic<bool>* cancelled) const {
        if (!open_) throw EMCIDeviceError(module_.Error());
        const char* format = InputFormatOf(path);
        if (!format) throw EMCIDeviceError("Unknown file type");
        // What is opened is what is checked and read: no name is looked up again,
        // and nothing but a regular file (no FIFO, no device) is read from.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) throw EMCIDeviceError(std::strerror(errno));
        struct stat st {};
        // O_NONBLOCK lets the open of a FIFO return at once, so that this check can refuse it.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw EMCIDeviceError("Not a regular file");
        }
        std::string error;
        MediaStream* stream = open_(fd, format, cancelled, &error);
        if (!stream) throw EMCIDeviceError(error);
        return stream;
    }

private:
    process::ProgramModule module_;
    decltype(&morvane_open_media_stream) open_ = nullptr;
};

namespace {

// A stream the module made, holding the module for as long as it lives.
class ModuleStream final : public MediaStream {
public:
    ModuleStream(std::shared_ptr<MediaDecoder> module, MediaStream* stream)
        : module_(std::move(module)), stream_(stream) {}

    bool HasVideo() const override { return stream_->HasVideo(); }
    Point VideoSize() const override { return stream_->VideoSize(); }
    bool AtEnd() const override { return stream_->AtEnd(); }
    void Start(System& machine) override { stream_->Start(machine); }
    bool Poll(VideoDisplay* display, const Rect& rect) override {
        return stream_->Poll(display, rect);
    }
    void Stop() override { stream_->Stop(); }

private:
    std::shared_ptr<MediaDecoder> module_;  // first made, last gone
    // Destroyed before module_, as its destructor is the module's code.
    std::unique_ptr<MediaStream> stream_;
};

// Both are reached from the game's thread only; the preload's own thread
// only loads.
std::weak_ptr<MediaDecoder> live;  // while a stream holds it
// Owns the loaded module until AcquireMediaDecoder takes it.
std::shared_future<std::shared_ptr<MediaDecoder>> preloaded;

std::shared_ptr<MediaDecoder> Load() {
    return std::make_shared<MediaDecoder>();
}

}  // namespace

const char* InputFormatOf(const std::string& path) {
    // Searching for the slash as well keeps a dot in a directory name from counting: "a.b/clip"
    // stops at the slash and gives nullptr.
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return nullptr;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Returns the literal, which outlives ext.
    for (const char* known : {"avi", "wav"})
        if (ext == known) return known;
    return nullptr;
}

void PreloadMediaDecoder() {
    if (!preloaded.valid() && live.expired())
        preloaded = std::async(std::launch::async, Load).share();
}

std::shared_ptr<MediaDecoder> AcquireMediaDecoder() {
    std::shared_ptr<MediaDecoder> module = live.lock();
    // Waits for a load still running. Emptying preloaded drops its reference, so the module can go
    // with its last stream.
    if (!module && preloaded.valid()) module = std::exchange(preloaded, {}).get();
    if (!module) module = Load();
    live = module;
    return module;
}

std::unique_ptr<MediaStream> OpenMediaStream(std::shared_ptr<MediaDecoder> decoder,
                                             const std::string& path,
                                             const std::atomic<bool>* cancelled) {
    // Opened before decoder is moved into the stream; if this throws, the reference is simply
    // dropped.
    MediaStream* stream = decoder->Open(path, cancelled);
    return std::make_unique<ModuleStream>(std::move(decoder), stream);
}

std::unique_ptr<MediaStream> OpenMediaStream(const std::string& path) {
    return OpenMediaStream(AcquireMediaDecoder(), path);
}

}  // namespace platform
