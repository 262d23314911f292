/*
 * Finds the running executable through Linux's /proc and cuts paths down to their folder.
 */
#include "platform/rtl/program_file.h"

#include <unistd.h>

#include <climits>

namespace platform::rtl {

std::string ProgramFile() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("morvane");
}

std::string ExtractFilePath(const std::string& file) {
    // Without a slash, npos + 1 wraps to 0 and the result is empty.
    return file.substr(0, file.find_last_of('/') + 1);
}

}  // namespace platform::rtl
