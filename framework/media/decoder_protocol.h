// What the player and its decoder process (morvane-decoder, beside the
// program) say to each other over their socket: one request, then one reply,
// each a single packet, with a file descriptor beside it where one is named.
// The decoder runs FFmpeg on a file anyone may have written, so the player
// checks everything it is told and maps nothing it cannot bound.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "machine_interface/system/system.h"

namespace platform::decoder {

// The decoder's descriptor of its socket.
inline constexpr int kSocketFd = 3;

enum class Op : uint32_t {
    kOpen,   // the file's descriptor beside it, read as `format`
    kStart,  // the sound ring's descriptor beside it when `rate` > 0
    kPoll,   // decodes what is due at `nowMs`, scaled to `rect`
    kStop,   // leaves the sound where it is
};

struct Request {
    Op op = Op::kOpen;
    uint32_t nowMs = 0;  // the machine's clock
    int32_t rate = 0;    // frames per second of the sound ring; 0: no sound
    Rect rect;
    char format[8] = {};  // "avi", "wav"
};

struct Reply {
    // The request was carried out (kOpen: the file plays); otherwise `error`
    // says why, and the file can no longer be played.
    bool ok = false;
    bool hasVideo = false;
    bool hasSound = false;
    Point videoSize;
    bool more = false;        // kPoll: something is still to play
    bool atEnd = false;       // everything has played
    bool soundPlays = false;  // into the ring (not once the device took nothing for too long)
    bool picture = false;     // kPoll: a picture is in the picture buffer
    // A new picture buffer's descriptor comes beside a reply that sets this:
    // 0x00RRGGBB pixels, the size of the request's rect, sealed against shrinking.
    bool newBuffer = false;
    char error[256] = {};
};

// Stereo float frames from the decoder to the audio device, in memory both map.
// Only the decoder writes `written` and the samples, only the device `taken`.
struct SoundRing {
    std::atomic<uint64_t> written;
    std::atomic<uint64_t> taken;

    // Capacity frames of 2 floats each follow.
    float* Samples() { return reinterpret_cast<float*>(this + 1); }
    static size_t Bytes(uint32_t capacity) {
        return sizeof(SoundRing) + size_t{capacity} * 2 * sizeof(float);
    }
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared between processes");

// Seconds of sound the ring holds: the decoder keeps at most five ahead.
inline constexpr uint32_t kRingSeconds = 6;

}  // namespace platform::decoder
