/*
 * Reads and writes binary files through one owned descriptor and turns failing system calls into
 * EInOutError. BlockRead and Write repeat partial transfers until the whole count is done;
 * BlockWrite and WriteAt differ only in the offset they hand to Write.
 */
#include "framework/rtl/file_io.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

namespace platform::rtl {

namespace {

// Built on first use; while it holds an empty function, Write skips the check.
WriteFault& Fault() {
    static WriteFault fault;
    return fault;
}

[[noreturn]] void Raise(int code) {
    throw EInOutError(code);
}

// The system says "no such entry" for a missing folder too; the run-time
// tells the two apart.
[[noreturn]] void RaiseOpen(const std::string& path, int code) {
    if (code == ENOENT) {
        const size_t slash = path.find_last_of('/');
        // The slash is kept so that "/a.dat" yields "/" and not an empty name; a bare "a.dat" is
        // looked for in ".".
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) code = ENOTDIR;
    }
    Raise(code);
}

}  // namespace

std::string InOutMessage(int code) {
    switch (code) {
        case kReadBeyondEof:
            return "Read beyond end of file";
        case ENOENT:
            return "File not found";
        case ENOTDIR:
            return "Path not found";
        case EMFILE:
        case ENFILE:
            return "Too many open files";
        case EACCES:
        case EPERM:
        case EROFS:
            return "File access denied";
        case ENOSPC:
        case EDQUOT:
            return "Disk full";
        default:
            return "I/O error " + std::to_string(code);
    }
}

EInOutError::EInOutError(int code) : Exception(InOutMessage(code)), ErrorCode(code) {}

EInOutError::EInOutError(int code, const std::string& reason)
    : Exception(InOutMessage(code), reason), ErrorCode(code) {}

void IgnoreFileSizeSignal() {
    ::signal(SIGXFSZ, SIG_IGN);
}

void SetWriteFault(WriteFault fault) {
    Fault() = std::move(fault);
}

TFile::~TFile() {
    // A destructor must not throw, so a failing close goes unreported here; call Close to learn of
    // it.
    if (fd_ >= 0) ::close(fd_);
}

int OpenFlags(TFile::Access access) {
    switch (access) {
        case TFile::Access::ReadOnly:
            return O_RDONLY;
        case TFile::Access::WriteOnly:
            return O_WRONLY;
        case TFile::Access::ReadWrite:
            break;
    }
    return O_RDWR;
}

void TFile::Reset(const std::string& path, Access access) {
    if (IsOpen()) Close();
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    fd_ = ::open(path.c_str(), OpenFlags(access) | O_CLOEXEC);
    if (fd_ < 0) RaiseOpen(path, errno);
}

void TFile::Rewrite(const std::string& path, mode_t mode) {
    if (IsOpen()) Close();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd_ < 0) RaiseOpen(path, errno);
}

// Ownership passes to this object, which closes the descriptor in Close or on destruction.
void TFile::Attach(int fd) {
    if (IsOpen()) Close();
    fd_ = fd;
}

void TFile::BlockRead(void* buffer, size_t count) {
    auto* at = static_cast<char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::read(fd_, at, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Raise(errno);
        // Asked for 10 bytes with 4 left, the first pass stores 4 and the next read returns 0 and
        // raises; the buffer and the file position have changed by then.
        if (n == 0) Raise(kReadBeyondEof);
        at += n;
        count -= static_cast<size_t>(n);
    }
}

void TFile::BlockWrite(const void* buffer, size_t count) {
    Write(-1, buffer, count);
}

void TFile::WriteAt(off_t offset, const void* buffer, size_t count) {
    Write(offset, buffer, count);
}

void TFile::Write(off_t offset, const void* buffer, size_t count) {
    const auto* at = static_cast<const char*>(buffer);
    while (count > 0) {
        // Asked on each pass, so a write that is split or interrupted consults it again with the
        // bytes still to go.
        if (Fault())
            if (const int code = Fault()(fd_, count)) Raise(code);
        const ssize_t n = offset < 0 ? ::write(fd_, at, count) : ::pwrite(fd_, at, count, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Raise(errno);
        // A write that takes nothing and says nothing: the device is full.
        if (n == 0) Raise(ENOSPC);
        at += n;
        count -= static_cast<size_t>(n);
        // If pwrite takes 6 of 10 bytes at offset 100, the next pass writes 4 at 106. A negative
        // offset must stay as it is, because adding to it would turn a write at the file position
        // into a positioned one.
        if (offset >= 0) offset += n;
    }
}

void TFile::Flush() {
    // The data and what it takes to read it back; the times may wait.
    if (::fdatasync(fd_) != 0) Raise(errno);
}

void TFile::Close() {
    // Forgotten before closing, so that after a failed close the destructor does not close the
    // same number again, which may by then belong to another file. A second Close does nothing.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) Raise(errno);
}

}  // namespace platform::rtl
