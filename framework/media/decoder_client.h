// The player's end of the decoder process. FFmpeg and the hundred libraries
// it brings live in that process beside the program (morvane-decoder, from
// decoder/), one for each file played: the game never loads them, and a file
// that brings a decoder down ends only its play.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "framework/media/media_stream.h"

namespace platform {

// Starts a decoder process, so that the first file opened finds its
// libraries loaded; from the game's thread.
void PreloadMediaDecoder();

// The container a file is read as, named by its extension as the device is
// chosen from it ("avi", "wav"); nullptr for any other. Its contents never choose.
const char* InputFormatOf(const std::string& path);

// A decoder process for OpenMediaStream, the one started before if any;
// from the game's thread.
class MediaDecoder;
std::shared_ptr<MediaDecoder> AcquireMediaDecoder();

// Throws EMCIDeviceError when the decoder cannot be started or does not
// answer, or the file cannot be played (no regular file, damaged, too slow to
// read: the open has a time budget); gives up when `cancelled` turns true,
// ending the decoder. Any one thread at a time.
std::unique_ptr<MediaStream> OpenMediaStream(std::shared_ptr<MediaDecoder> decoder,
                                             const std::string& path,
                                             const std::atomic<bool>* cancelled = nullptr);
// The same from the game's thread.
std::unique_ptr<MediaStream> OpenMediaStream(const std::string& path);

}  // namespace platform
