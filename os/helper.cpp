#include "os/helper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "os/library_path.h"
#include "os/program_file.h"

extern char** environ;

namespace platform::os {

namespace {

// How long a helper whose socket closed may take to end by itself.
constexpr int kEndWaitMs = 200;

// What a helper is given of our environment: the loader's search path
// without the entries that name the current folder, and the sanitizers'
// options in the builds that have them. Nothing else steers it.
std::vector<std::string> HelperEnvironment() {
    std::vector<std::string> kept;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view e(*entry);
        const std::string_view name = e.substr(0, e.find('='));
        if (name == "LD_LIBRARY_PATH") {
            const std::string path = AbsoluteEntries(std::string(e.substr(name.size() + 1)));
            if (!path.empty()) kept.push_back("LD_LIBRARY_PATH=" + path);
        } else if (name.ends_with("SAN_OPTIONS")) {
            kept.emplace_back(e);
        }
    }
    return kept;
}

}  // namespace

HelperProcess::HelperProcess(const std::string& file, int socketFd) {
    const std::string folder = ExtractFilePath(ProgramFile());
    if (folder.empty()) {
        error_ = "The program's folder is unknown: " + file + " is not started";
        return;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    // Its end must not already sit at socketFd: a dup2 onto itself would keep close-on-exec.
    int theirs = ends[1];
    if (theirs <= socketFd) {
        theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, socketFd + 1);
        close(ends[1]);
    }
    const std::string path = folder + file;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs, socketFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, socketFd + 1);
    // From a folder nobody but the system can write to: nothing of the
    // current folder (anyone's, maybe /tmp) is looked at by the loader.
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    std::vector<std::string> environment = HelperEnvironment();
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int err =
        theirs < 0 ? errno : posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (theirs >= 0) close(theirs);
    if (err != 0) {
        pid_ = -1;
        close(ends[0]);
        error_ = path + ": " + std::strerror(err);
        return;
    }
    socket_ = ends[0];
}

HelperProcess::~HelperProcess() {
    if (socket_ >= 0) close(socket_);
    if (pid_ <= 0) return;
    const timespec tick{0, 1000000};
    for (int waited = 0; waited < kEndWaitMs; ++waited) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        nanosleep(&tick, nullptr);
    }
    Kill();
}

void HelperProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

}  // namespace platform::os
