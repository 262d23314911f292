// FFmpeg and the hundred libraries it brings are loaded only while a file is
// open, from a module beside the program: the game starts without them and
// does not keep their memory once the intro has played.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "framework/media/media_stream.h"

namespace platform {

// Starts loading the module on a thread of its own, so that the first file
// opened finds it ready; it is then held until that file is closed.
void PreloadMediaDecoder();

// The container a file is read as, named by its extension as the device is
// chosen from it ("avi", "wav"); nullptr for any other. Its contents never choose.
const char* InputFormatOf(const std::string& path);

// The module, ready for OpenMediaStream: from the thread that loaded it
// before, on any one thread.
class MediaDecoder;
std::shared_ptr<MediaDecoder> AcquireMediaDecoder();

// Throws EMCIDeviceError when the module cannot be loaded or the file cannot
// be played (no regular file, damaged, too slow to read: the open has a time
// budget); gives up when `cancelled` turns true. Any thread.
std::unique_ptr<MediaStream> OpenMediaStream(std::shared_ptr<MediaDecoder> decoder,
                                             const std::string& path,
                                             const std::atomic<bool>* cancelled = nullptr);
// The same from the game's thread.
std::unique_ptr<MediaStream> OpenMediaStream(const std::string& path);

}  // namespace platform
