/*
 * Creates or adopts a memory file and keeps its descriptor and mapping together in a move-only
 * owner. Make sizes and perhaps seals a new file, then goes through Map, which checks and maps any
 * descriptor, whether ours or received.
 */
#include "os/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::os {

SharedMemory SharedMemory::Make(const char* name, size_t bytes, bool sealed) {
    const int fd = memfd_create(name, MFD_CLOEXEC | (sealed ? MFD_ALLOW_SEALING : 0));
    if (fd < 0) return {};
    // The size is set before the seals, as F_SEAL_GROW would refuse it afterwards. F_SEAL_SEAL
    // fixes the set of seals; the contents stay writable.
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
        (sealed && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)) {
        // close may change errno, which the caller reads for the reason.
        const int why = errno;
        close(fd);
        errno = why;
        return {};
    }
    return Map(fd, bytes, true);
}

SharedMemory SharedMemory::Map(int fd, size_t bytes, bool writable, bool mustBeSealed) {
    struct stat st {};
    const int seals = mustBeSealed ? fcntl(fd, F_GET_SEALS) : 0;
    // The seal is read before the size: once shrinking is ruled out, the size found here stays a
    // lower bound. Touching pages beyond a file's end would raise SIGBUS. As `fd` is taken over,
    // it is closed on each failure as well.
    if (seals < 0 || (mustBeSealed && !(seals & F_SEAL_SHRINK)) || fstat(fd, &st) != 0 ||
        static_cast<size_t>(st.st_size) < bytes || bytes == 0) {
        close(fd);
        return {};
    }
    void* at =
        mmap(nullptr, bytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        close(fd);
        return {};
    }
    SharedMemory memory;
    memory.fd_ = fd;
    memory.bytes_ = bytes;
    memory.at_ = at;
    return memory;
}

SharedMemory::~SharedMemory() {
    if (at_) munmap(at_, bytes_);
    if (fd_ >= 0) close(fd_);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      bytes_(std::exchange(other.bytes_, 0)),
      at_(std::exchange(other.at_, nullptr)) {}

// The swap leaves our former mapping with `other`, which lets it go when it is destroyed.
SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(bytes_, other.bytes_);
    std::swap(at_, other.at_);
    return *this;
}

}  // namespace platform::os
