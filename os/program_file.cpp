#include "os/program_file.h"

#include <errno.h>
#include <sys/auxv.h>

#include <climits>
#include <cstdlib>

namespace platform::os {

namespace {

std::string Resolved(const char* path) {
    char full[PATH_MAX];
    return path && *path && realpath(path, full) ? std::string(full) : std::string();
}

std::string Find() {
    std::string file = Resolved("/proc/self/exe");
    // Without /proc: the name the program was started by, as the kernel was
    // given it, and else the name it was given as long as that is absolute.
    if (file.empty()) file = Resolved(reinterpret_cast<const char*>(getauxval(AT_EXECFN)));
    if (file.empty() && program_invocation_name[0] == '/') file = Resolved(program_invocation_name);
    return file;
}

}  // namespace

std::string ProgramFile() {
    static const std::string file = Find();
    return file;
}

std::string ExtractFilePath(const std::string& file) {
    return file.substr(0, file.find_last_of('/') + 1);
}

}  // namespace platform::os
