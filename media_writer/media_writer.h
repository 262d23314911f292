// Writes a video file with FFmpeg's encoders: MPEG-4 Visual pictures and
// 16-bit PCM sound, in the container the file name's extension names (.avi,
// .wav, ...). For the game's own intro and for test files.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

struct MediaFormat {
    int width = 0, height = 0;  // 0: no pictures
    int framesPerSecond = 25;
    int sampleRate = 0;  // 0: no sound; else stereo
};

class MediaWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MediaWriter {
public:
    // Throws MediaWriteError.
    MediaWriter(const std::string& path, const MediaFormat& format);
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // One picture of width x height 0x00RRGGBB pixels.
    void AddFrame(const uint32_t* xrgb);
    // Interleaved stereo samples in [-1, 1].
    void AddSound(const float* stereo, int frames);
    // Flushes the encoders and closes the file.
    void Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
