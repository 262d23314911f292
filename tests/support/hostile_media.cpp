/*
 * Has ffmpeg encode the small and the large pictures into two separate files, lists both in a text
 * file, joins them from that list and removes all three.
 */
#include "tests/support/hostile_media.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

void WriteGrowingPictures(const std::string& path, int small, int large) {
    const std::string parts[] = {path + ".small.avi", path + ".large.avi"}, list = path + ".txt";
    const auto run = [&](const std::string& command) {
        if (std::system(("ffmpeg -v error -y " + command).c_str()) != 0)
            throw std::runtime_error("ffmpeg could not make " + path);
    };
    run("-f lavfi -i color=c=gray:s=64x48:r=25 -frames:v " + std::to_string(small) +
        " -c:v mjpeg -f avi '" + parts[0] + "'");
    run("-f lavfi -i color=c=gray:s=4200x4200:r=25 -frames:v " + std::to_string(large) +
        " -c:v mjpeg -f avi '" + parts[1] + "'");
    std::ofstream(list) << "file '" << parts[0] << "'\nfile '" << parts[1] << "'\n";
    // Copying the stream keeps the large pictures at their own size, and -safe 0 lets the list
    // name absolute paths.
    run("-f concat -safe 0 -i '" + list + "' -c copy -f avi '" + path + "'");
    for (const std::string& made : {parts[0], parts[1], list}) std::filesystem::remove(made);
}
