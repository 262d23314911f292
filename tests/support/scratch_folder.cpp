/*
 * Makes a uniquely named folder and deletes it again on destruction, first stepping back to the
 * earlier current directory if the folder was entered.
 */
#include "tests/support/scratch_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::string& tag, Enter enter) {
    std::string pattern = "/tmp/morvane-" + tag + "-XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("cannot make a scratch folder");
    path_ = buffer.data();
    if (enter == Enter::Yes) {
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!previous_.empty()) fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}
