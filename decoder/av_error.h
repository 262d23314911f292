// FFmpeg's own text for one of its error codes.
#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace platform {

inline std::string AvErrorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

}  // namespace platform
