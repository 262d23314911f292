#include "shell/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/rtl/exceptions.h"
#include "framework/rtl/folder_trust.h"

namespace shell {

namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

[[noreturn]] void Refused(const std::string& folder, const char* what, int err) {
    throw platform::Exception("The data folder " + folder + " can't be " + what,
                              std::strerror(err));
}

}  // namespace

std::string DataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string base = data && data[0] == '/' ? data : HomeFolder() + "/.local/share";
    return base + "/morvane";
}

void EnterDataFolder() {
    const std::string folder = DataFolder();
    if (folder[0] != '/') Refused(folder, "made", ENOENT);  // no home folder to put it in
    // Nothing is made or entered where another user could put a file or a
    // link of theirs for the save to write through.
    if (const auto shared = platform::rtl::FirstSharedFolder(folder))
        throw platform::Exception("The data folder " + folder + " can't be entered",
                                  platform::rtl::SharedFolderReason(*shared));
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) Refused(folder, "made", errno);
        if (end == std::string::npos) break;
    }
    if (chdir(folder.c_str()) != 0) Refused(folder, "entered", errno);
}

}  // namespace shell
