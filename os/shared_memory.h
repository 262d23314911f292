// Memory a helper process and we both map: a memory file (named in no
// folder), its descriptor to hand over a socket, and our mapping of it, all
// let go with this.
#pragma once

#include <cstddef>

namespace platform::os {

class SharedMemory {
public:
    SharedMemory() = default;
    // A new memory file of `bytes`, mapped for reading and writing; sealed
    // against any change of size when `sealed`. Empty when it cannot be had,
    // errno saying why (EFBIG past the file-size limit).
    static SharedMemory Make(const char* name, size_t bytes, bool sealed = false);
    // Takes `fd` (closed with this) and maps its first `bytes`, for writing
    // too when `writable`. Empty unless the file holds that many, and, when
    // `mustBeSealed`, is sealed against shrinking, so that it cannot be cut
    // under us while we read it.
    static SharedMemory Map(int fd, size_t bytes, bool writable, bool mustBeSealed = false);

    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;

    // The mapping; nullptr when empty.
    void* At() const { return at_; }
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    size_t bytes_ = 0;
    void* at_ = nullptr;
};

}  // namespace platform::os
