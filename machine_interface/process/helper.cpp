/*
 * Starts a program from this program's own folder, joined to it by a Unix socket pair, and sees to
 * its end. A constructor step that fails leaves its reason in error_ and no child. The destructor
 * closes our socket first, as the sign to leave, and falls back on Kill.
 */
#include "machine_interface/process/helper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine_interface/process/program_file.h"

extern char** environ;

namespace platform::process {

namespace {

// How long a helper whose socket closed may take to end by itself.
constexpr int kEndWaitMs = 200;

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
    // The actions run in the order added: theirs lies above socketFd, so closing first would leave
    // dup2 nothing to copy.
    posix_spawn_file_actions_addclosefrom_np(&actions, socketFd + 1);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int err =
        theirs < 0 ? errno : posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While we held a copy of the helper's end, its exit would not show as end of file on ours.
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
        // WNOHANG gives 0 while the helper runs, so this makes up to 200 checks about 1 ms apart.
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
    // The number may be reused once reaped, so a second Kill must not signal it.
    pid_ = -1;
}

}  // namespace platform::process
