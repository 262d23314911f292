/*
 * Filters the loader's search path down to absolute folders and, if that changes it, replaces the
 * running process with a new start of the same program under the filtered path.
 */
#include "os/library_path.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/program_file.h"

namespace platform::os {

// "/usr/lib::lib;/opt/x" gives "/usr/lib:/opt/x": the empty entry and "lib" are dropped, and ';'
// becomes ':'.
std::string AbsoluteEntries(const std::string& searchPath) {
    std::string kept;
    // The loader takes ';' as a separator too.
    for (size_t at = 0; at <= searchPath.size();) {
        const size_t end = std::min(searchPath.find_first_of(":;", at), searchPath.size());
        const std::string entry = searchPath.substr(at, end - at);
        if (!entry.empty() && entry[0] == '/') kept += (kept.empty() ? "" : ":") + entry;
        at = end + 1;
    }
    return kept;
}

void StartWithoutRelativeLibraryPath(char** argv) {
    const char* path = std::getenv("LD_LIBRARY_PATH");
    // A privileged start makes the loader ignore the variable already.
    if (!path || getauxval(AT_SECURE)) return;
    const std::string kept = AbsoluteEntries(path);
    // Ends the restarts: filtering a filtered path changes nothing, so the new process returns
    // here, or above if the variable was removed.
    if (kept == path) return;
    const std::string file = ProgramFile();
    if (file.empty()) return;
    if (kept.empty())
        unsetenv("LD_LIBRARY_PATH");
    else
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    // Returns only on failure. The environment is already filtered by then, so processes started
    // later inherit the shorter path.
    execv(file.c_str(), argv);
    std::fprintf(stderr,
                 "%s: cannot start again without the current folder in LD_LIBRARY_PATH: %s\n",
                 file.c_str(), std::strerror(errno));
}

}  // namespace platform::os
