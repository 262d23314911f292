// One opened media file: its decoders, the sound it feeds into the shared
// audio device and the picture it presents when the clock reaches it. The
// decoders run in a process of their own (decoder_client.h): FFmpeg's types
// and libraries stay there.
#pragma once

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
