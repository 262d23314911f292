// Media files made to bring a player down, for the tests of its limits.
#pragma once

#include <string>

// An AVI of MJPEG pictures at 25 a second: `small` of 64 x 48, then `large`
// of 4200 x 4200, past the 4096 x 4096 of any intro, while the file's header
// says 64 x 48; made with the ffmpeg program (one stream copied after the
// other). Throws std::runtime_error when it cannot be made.
void WriteGrowingPictures(const std::string& path, int small, int large);
