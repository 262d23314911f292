// The run-time library's binary files (record size 1) over POSIX descriptors.
// Every failure raises EInOutError with the run-time's message for its cause.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "framework/rtl/exceptions.h"

namespace platform::rtl {

// The run-time's own code for a read that ends early.
inline constexpr int kReadBeyondEof = 100;

class EInOutError : public Exception {
public:
    // code: the errno of the failure, or kReadBeyondEof.
    explicit EInOutError(int code);
    // With the reason the error box gives on a line of its own.
    EInOutError(int code, const std::string& reason);
    int ErrorCode;
};

// "File not found", "Disk full", ... by errno; "I/O error N" for the rest.
std::string InOutMessage(int code);

// A write past the file-size limit then fails with EFBIG ("I/O error 27")
// instead of killing the process. Called once at program start.
void IgnoreFileSizeSignal();

// Lets a test make writes fail (say with ENOSPC) where no small file system
// can be had: called before each write with the descriptor and byte count;
// a non-zero result fails that write with this errno.
using WriteFault = std::function<int(int fd, size_t count)>;
void SetWriteFault(WriteFault fault);

class TFile {
public:
    enum class Access { ReadOnly, ReadWrite, WriteOnly };

    TFile() = default;
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Opens an existing file, as the run-time's Reset does.
    void Reset(const std::string& path, Access access);
    // Creates the file or truncates it, as the run-time's Rewrite does.
    void Rewrite(const std::string& path, mode_t mode = 0666);
    // Takes over a descriptor opened elsewhere (mkstemp's).
    void Attach(int fd);

    // Exactly count bytes, or EInOutError (kReadBeyondEof when the file ends).
    void BlockRead(void* buffer, size_t count);
    void BlockWrite(const void* buffer, size_t count);
    // Exactly count bytes at offset in one call where the system allows,
    // leaving the file position alone.
    void WriteAt(off_t offset, const void* buffer, size_t count);
    // Down to the disk: what the file holds survives a crash from here on.
    void Flush();
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Handle() const { return fd_; }

private:
    // offset -1: at the file position.
    void Write(off_t offset, const void* buffer, size_t count);
    int fd_ = -1;
};

// The open(2) flags of an access, for the calls that open files elsewhere.
int OpenFlags(TFile::Access access);

}  // namespace platform::rtl
