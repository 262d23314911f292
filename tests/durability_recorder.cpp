// The calls are taken over by defining them here, in the test program, which
// comes before the C library; each passes on to the library's own.
#include "tests/durability_recorder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Puts its own fsync, fdatasync, rename and renameat in front of the C library's, so that each
// call is described to a listener and then carried out. A DurabilityRecording fills the one slot
// that Recorder() holds and empties it when destroyed, so recordings must not overlap. Without a
// listener the calls just pass through.
std::function<void(const std::string&)>& Recorder() {
    static std::function<void(const std::string&)> recorder;
    return recorder;
}

template <typename F>
F Real(const char* name) {
    // RTLD_NEXT searches after this program, so it finds the library's function; calling fsync by
    // name here would recurse for ever.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The descriptor's link under /proc gives the opened path; if it can't be read, descriptor 7
// becomes "fd7".
std::string NameOf(int fd) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    return error ? "fd" + std::to_string(fd) : target.filename().string();
}

std::string NameOf(const char* path) {
    return std::filesystem::path(path).filename().string();
}

void Note(const std::string& call) {
    if (Recorder()) Recorder()(call);
}

}  // namespace

DurabilityRecording::DurabilityRecording(std::function<void(const std::string&)> record) {
    Recorder() = std::move(record);
}

DurabilityRecording::~DurabilityRecording() {
    Recorder() = nullptr;
}

extern "C" {

int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    Note("fsync " + NameOf(fd));
    return real(fd);
}

int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    // Noted as fsync, so a listener need not tell the two apart.
    Note("fsync " + NameOf(fd));
    return real(fd);
}

int rename(const char* from, const char* to) {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    Note("rename " + NameOf(from) + " " + NameOf(to));
    return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    Note("rename " + NameOf(from) + " " + NameOf(to));
    return real(fromDir, from, toDir, to);
}

}  // extern "C"
