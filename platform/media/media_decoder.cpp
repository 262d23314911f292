#include "platform/media/media_decoder.h"

#include <dlfcn.h>
#include <malloc.h>

#include <future>
#include <utility>

#include "platform/rtl/program_file.h"

namespace platform {

namespace {

// Beside the running program.
constexpr const char* kMediaDecoderFile = "libmorvane_decoder.so";

class DecoderModule {
public:
    DecoderModule() {
        const std::string file = rtl::ExtractFilePath(rtl::ProgramFile()) + kMediaDecoderFile;
        // Its libraries stay out of the program's own symbol scope.
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_)
            open_ = reinterpret_cast<decltype(&morvane_open_media_stream)>(
                dlsym(handle_, "morvane_open_media_stream"));
        if (!open_) error_ = dlerror();
    }
    ~DecoderModule() {
        if (!handle_) return;
        dlclose(handle_);
        // What the decoders freed goes back to the system before the game takes its own.
        malloc_trim(0);
    }
    DecoderModule(const DecoderModule&) = delete;
    DecoderModule& operator=(const DecoderModule&) = delete;

    MediaStream* Open(const std::string& path) const {
        if (!open_) throw EMCIDeviceError(error_);
        std::string error;
        MediaStream* stream = open_(path.c_str(), &error);
        if (!stream) throw EMCIDeviceError(error);
        return stream;
    }

private:
    void* handle_ = nullptr;
    decltype(&morvane_open_media_stream) open_ = nullptr;
    std::string error_;
};

// A stream the module made, holding the module for as long as it lives.
class ModuleStream final : public MediaStream {
public:
    ModuleStream(std::shared_ptr<DecoderModule> module, MediaStream* stream)
        : module_(std::move(module)), stream_(stream) {}

    bool HasVideo() const override { return stream_->HasVideo(); }
    Point VideoSize() const override { return stream_->VideoSize(); }
    bool AtEnd() const override { return stream_->AtEnd(); }
    void Start(System& machine) override { stream_->Start(machine); }
    bool Poll(VideoDisplay* display, const Rect& rect) override { return stream_->Poll(display, rect); }
    void Stop() override { stream_->Stop(); }

private:
    std::shared_ptr<DecoderModule> module_;  // first made, last gone
    std::unique_ptr<MediaStream> stream_;
};

// Both are reached from the game's thread only; the preload's own thread
// only loads.
std::weak_ptr<DecoderModule> live;  // while a stream holds it
std::shared_future<std::shared_ptr<DecoderModule>> preloaded;

std::shared_ptr<DecoderModule> Load() {
    return std::make_shared<DecoderModule>();
}

}  // namespace

void PreloadMediaDecoder() {
    if (!preloaded.valid() && live.expired()) preloaded = std::async(std::launch::async, Load).share();
}

std::unique_ptr<MediaStream> OpenMediaStream(const std::string& path) {
    std::shared_ptr<DecoderModule> module = live.lock();
    if (!module && preloaded.valid()) module = std::exchange(preloaded, {}).get();
    if (!module) module = Load();
    live = module;
    MediaStream* stream = module->Open(path);
    return std::make_unique<ModuleStream>(std::move(module), stream);
}

}  // namespace platform
