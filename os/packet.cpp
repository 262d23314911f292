/*
 * Wraps sendmsg, recvmsg and poll for whole packets that may carry one descriptor as SCM_RIGHTS
 * control data. Calls broken off by a signal are repeated, and other failures come back as false.
 */
#include "os/packet.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::os {

// The receiver gets its own duplicate of `fd`; the caller's stays open and is still the caller's
// to close.
bool SendPacket(int socket, const void* data, size_t bytes, int fd) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec iov{const_cast<void*>(data), bytes};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    ssize_t n;
    // With MSG_NOSIGNAL a closed other end makes the call fail instead of raising SIGPIPE.
    do n = sendmsg(socket, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(bytes);
}

bool ReceivePacket(int socket, void* data, size_t bytes, int& fd) {
    fd = -1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec iov{data, bytes};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do n = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n >= 0)
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
                c->cmsg_len == CMSG_LEN(sizeof(int)))
                std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    // The length alone is not enough: a packet of 24 bytes read into 16 also returns 16, and only
    // MSG_TRUNC tells that the rest was cut off.
    if (n == static_cast<ssize_t>(bytes) && !(msg.msg_flags & MSG_TRUNC)) return true;
    if (fd >= 0) close(fd);
    fd = -1;
    return false;
}

// A hang-up or error counts as readable too, and the receive that follows then reports it. A
// timeout of 0 only looks, and a negative one waits without limit.
bool WaitReadable(int socket, int timeoutMs) {
    pollfd p{socket, POLLIN, 0};
    int n;
    do n = poll(&p, 1, timeoutMs);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

}  // namespace platform::os
