/*
 * Reads this process's own memory map and unlinks the cursor files found there, which takes away
 * their names but leaves the mappings usable.
 */
#include "machines/sdl/cursor_files.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform::sdl {

void RemoveCursorFileNames() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return;
    const std::string prefix = std::string(runtime) + "/sdl-shared-";
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        // range, permissions, offset, device (major:minor in hex), inode, path
        std::istringstream in(line);
        std::string range, perms, offset, device, path;
        unsigned long inode = 0;
        // Anonymous mappings have no path and are skipped; a path is read to the end of the line,
        // spaces included.
        if (!(in >> range >> perms >> offset >> device >> inode) ||
            !std::getline(in >> std::ws, path))
            continue;
        // Only files directly in the directory match: a further slash after the prefix rules a
        // path out.
        if (path.rfind(prefix, 0) != 0 || path.find('/', prefix.size()) != std::string::npos)
            continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(device.c_str(), "%x:%x", &major, &minor) != 2) continue;
        // Only the very file mapped: a name since given to another is left.
        struct stat st {};
        // A file mapped in several ranges comes up again after its unlink; lstat then fails and it
        // is passed over.
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == inode &&
            st.st_dev == makedev(major, minor))
            unlink(path.c_str());
    }
}

}  // namespace platform::sdl
