// One opened media file: its decoders, the sound it feeds into the shared
// audio device and the picture it presents when the clock reaches it.
// FFmpeg's types stay inside media_stream.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/media_player.h"
#include "platform/system/system.h"

namespace platform {

class MediaStream {
public:
    // Throws EMCIDeviceError with the decoder's text when the file cannot be played.
    explicit MediaStream(const std::string& path);
    ~MediaStream();
    MediaStream(const MediaStream&) = delete;
    MediaStream& operator=(const MediaStream&) = delete;

    bool HasVideo() const;
    Point VideoSize() const;
    bool AtEnd() const;

    // Starts the clock and the sound (silently when the machine has no audio device).
    void Start(System& machine);
    // Decodes what is due and presents the picture of the clock's time scaled
    // to `rect`. False once everything that could be read has played.
    bool Poll(VideoDisplay* display, const Rect& rect);
    // Leaves the audio device; the stream stays where it is.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
