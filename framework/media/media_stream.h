// One opened media file: its decoders, the sound it feeds into the shared
// audio device and the picture it presents when the clock reaches it. The
// decoders live in a module of their own (media_decoder.h): FFmpeg's types
// and libraries stay inside it.
#pragma once

#include <atomic>
#include <string>

#include "framework/media/media_player.h"
#include "machine_interface/system/system.h"

namespace platform {

class MediaStream {
public:
    virtual ~MediaStream() = default;

    virtual bool HasVideo() const = 0;
    virtual Point VideoSize() const = 0;
    virtual bool AtEnd() const = 0;

    // Starts the clock and the sound (silently when the machine has no audio device).
    virtual void Start(System& machine) = 0;
    // Decodes what is due and presents the picture of the clock's time scaled
    // to `rect`. False once everything that could be read has played.
    virtual bool Poll(VideoDisplay* display, const Rect& rect) = 0;
    // Leaves the audio device; the stream stays where it is.
    virtual void Stop() = 0;
};

}  // namespace platform

// The decoder module's one entry: the regular file open at `fd` (the stream
// takes it, and closes it) read as the container `format` names, or nullptr with the decoder's text
// in `error`. The open gives up when `cancelled` (if given) turns true.
extern "C" __attribute__((visibility("default"))) platform::MediaStream* morvane_open_media_stream(
    int fd, const char* format, const std::atomic<bool>* cancelled, std::string* error);
