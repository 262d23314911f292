#include "shell/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/rtl/exceptions.h"
#include "framework/rtl/folder_trust.h"
#include "framework/rtl/folders.h"

namespace shell {

namespace {

[[noreturn]] void Refused(const std::string& folder, const char* what, int err) {
    throw platform::Exception("The data folder " + folder + " can't be " + what,
                              std::strerror(err));
}

}  // namespace

std::string DataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string base =
        data && data[0] == '/' ? data : platform::rtl::HomeFolder() + "/.local/share";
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
        if (const int err = platform::rtl::MakePrivateFolder(part)) Refused(folder, "made", err);
        if (end == std::string::npos) break;
    }
    if (const int err = platform::rtl::EnterFolder(folder)) Refused(folder, "entered", err);
}

}  // namespace shell
