/*
 * Thin wrappers over the C library's folder calls, which hand failure back as a value: an errno
 * number, or an empty string for the home folder.
 */
#include "framework/rtl/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::rtl {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

int MakePrivateFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

int EnterFolder(const std::string& path) {
    return ::chdir(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace platform::rtl
