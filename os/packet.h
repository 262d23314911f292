// Packets on a socket to a helper process, each with at most one file
// descriptor beside it.
#pragma once

#include <cstddef>

namespace platform::os {

// Sends `bytes` as one packet with `fd` beside it (-1: none); false when it cannot.
bool SendPacket(int socket, const void* data, size_t bytes, int fd = -1);
// Receives one packet; false unless it held exactly `bytes` (the other end
// closed, or sent something else). A descriptor that came with it is in
// `fd` (close-on-exec), else -1; one that came with a refused packet is closed.
bool ReceivePacket(int socket, void* data, size_t bytes, int& fd);
// Whether a packet (or the other end's close) is there within `timeoutMs`.
bool WaitReadable(int socket, int timeoutMs);

}  // namespace platform::os
