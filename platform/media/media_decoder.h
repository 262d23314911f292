// FFmpeg and the hundred libraries it brings are loaded only while a file is
// open, from a module beside the program: the game starts without them and
// does not keep their memory once the intro has played.
#pragma once

#include <memory>
#include <string>

#include "platform/media/media_stream.h"

namespace platform {

// Starts loading the module on a thread of its own, so that the first file
// opened finds it ready; it is then held until that file is closed.
void PreloadMediaDecoder();

// Throws EMCIDeviceError when the module cannot be loaded or the file cannot be played.
std::unique_ptr<MediaStream> OpenMediaStream(const std::string& path);

}  // namespace platform
