// A program of our own beside this one, run as a process of its own that
// talks to us over a socket: work that would bring a hundred libraries into
// the program, or that reads what anyone may have written, happens there.
// As with modules, only the program's folder is ever looked in.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform::os {

class HelperProcess {
public:
    // Starts `file` from beside the program with its end of a packet socket
    // (SOCK_SEQPACKET) as descriptor `socketFd` and no other descriptor of ours.
    HelperProcess(const std::string& file, int socketFd);
    // Closes the socket, lets the helper end on its own for a moment, then kills it.
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool Running() const { return pid_ > 0; }
    // Our end of the socket; -1 when it is not running, with Error() saying why.
    int Socket() const { return socket_; }
    const std::string& Error() const { return error_; }
    // Ends it at once, for a helper busy with what is no longer wanted.
    void Kill();

private:
    pid_t pid_ = -1;
    int socket_ = -1;
    std::string error_;
};

}  // namespace platform::os
