// One opened media file inside the decoder process: its decoders, the sound it
// puts into the player's ring and the picture of the clock's time, scaled into
// the buffer the player presents from. FFmpeg's types stay in its source.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/media/decoder_protocol.h"

namespace platform::decoder {

// Where pictures go: a buffer of width x height 0x00RRGGBB pixels; throws
// std::runtime_error when none can be had.
class PictureBuffer {
public:
    virtual ~PictureBuffer() = default;
    virtual uint32_t* Picture(int width, int height) = 0;
};

struct PollResult {
    bool more = false;     // something is still to play
    bool picture = false;  // a new picture is in the buffer
};

class DecodedStream {
public:
    virtual ~DecodedStream() = default;
    virtual bool HasVideo() const = 0;
    virtual Point VideoSize() const = 0;
    virtual bool AtEnd() const = 0;
    virtual bool HasSound() const = 0;
    // Whether the sound plays into the ring: started, not stopped, and not
    // given up for a device that took nothing for too long.
    virtual bool SoundPlays() const = 0;

    // Starts the clock at `now`, and the sound into `ring` (of `frames`
    // frames at `rate`) when there is one.
    virtual void Start(SoundRing* ring, uint32_t frames, int rate, uint32_t now) = 0;
    // Decodes what is due at `now`; a due picture is scaled to `rect`'s size.
    // Throws std::runtime_error with the reason when the file can no longer be played.
    virtual PollResult Poll(uint32_t now, const Rect& rect, PictureBuffer& out) = 0;
    // Leaves the sound; the stream stays where it is.
    virtual void Stop() = 0;
};

// The regular file open at `fd` (the stream takes it, and closes it) read as
// the container `format` names; throws std::runtime_error with the decoder's
// text when it cannot be played.
std::unique_ptr<DecodedStream> OpenDecodedStream(int fd, const char* format);

}  // namespace platform::decoder
