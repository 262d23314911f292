/*
 * Answers questions about processes from text files under /proc; a file that cannot be opened adds
 * no child, matches no name and gives state 0.
 */
#include "tests/support/processes.h"

#include <filesystem>
#include <fstream>

namespace {
std::string ProcOf(pid_t pid) {
    return pid == 0 ? "/proc/self" : "/proc/" + std::to_string(pid);
}
}  // namespace

std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> found;
    std::error_code error;
    // Children are listed per thread, so every task has to be read.
    for (const auto& task : std::filesystem::directory_iterator(ProcOf(pid) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child; children >> child;) found.push_back(child);
    }
    return found;
}

std::vector<pid_t> ChildrenNamed(const std::string& name, pid_t pid) {
    std::vector<pid_t> found;
    for (const pid_t child : ChildrenOf(pid)) {
        std::ifstream comm(ProcOf(child) + "/comm");
        std::string command;
        if (std::getline(comm, command) && command == name) found.push_back(child);
    }
    return found;
}

char StateOf(pid_t pid) {
    std::ifstream stat(ProcOf(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The name may contain ')' itself, so the last one counts: "7 (a) b) S 1" gives 'S'.
    const size_t end = line.rfind(')');
    return end == std::string::npos || end + 2 >= line.size() ? 0 : line[end + 2];
}
