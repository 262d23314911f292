#include "framework/rtl/file_place.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "framework/rtl/file_io.h"

namespace platform::rtl {

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

[[noreturn]] void Raise(int code) {
    throw EInOutError(code);
}

// The path's parts onto a stack, the first on top.
void Push(std::vector<std::string>& parts, const std::string& path) {
    std::vector<std::string> mine;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") mine.push_back(std::move(part));
        at = slash + 1;
    }
    parts.insert(parts.end(), mine.rbegin(), mine.rend());
}

int OpenFolder(int at, const std::string& name) {
    return ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void Replace(int& fd, int with) {
    if (with < 0) Raise(errno);
    ::close(std::exchange(fd, with));
}

// The kernel's rule for links in sticky world-writable folders such as /tmp:
// only the follower's own links and the folder owner's.
bool MayFollow(int folder, const struct stat& link) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) return false;
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || link.st_uid == FileSystemUid() || link.st_uid == st.st_uid;
}

std::string ReadLink(int folder, const std::string& name, off_t size) {
    std::string target(static_cast<size_t>(size > 0 ? size : 4096) + 1, '\0');
    const ssize_t n = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    // Changed since it was looked at: refused rather than guessed.
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) Raise(EACCES);
    target.resize(static_cast<size_t>(n));
    return target;
}

std::string FolderText(const std::string& path) {
    return path.substr(0, path.find_last_of('/') + 1);
}

}  // namespace

uint32_t FileSystemUid() {
    // A value no uid has changes nothing and returns the current one.
    return static_cast<uint32_t>(::setfsuid(static_cast<uid_t>(-1)));
}

TFilePlace::TFilePlace(const std::string& path) : path_(path) {
    folder_ = OpenFolder(AT_FDCWD, path.starts_with('/') ? "/" : ".");
    if (folder_ < 0) Raise(errno);
    try {
        Walk(path);
    } catch (...) {
        ::close(folder_);
        throw;
    }
    // The same folder again, readable if it may be read.
    const int readable = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) ::close(std::exchange(folder_, readable));
}

void TFilePlace::Walk(const std::string& path) {
    std::vector<std::string> parts;
    Push(parts, path);
    int links = 0;
    for (;;) {
        // What is left names a folder, not a file.
        if (parts.empty()) Raise(EACCES);
        std::string part = std::move(parts.back());
        parts.pop_back();
        const bool last = parts.empty();
        if (part == "..") {
            if (last) Raise(EACCES);
            Replace(folder_, OpenFolder(folder_, part));
            continue;
        }
        struct stat st {};
        if (::fstatat(folder_, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                name_ = std::move(part);
                break;
            }
            Raise(errno == ENOENT ? ENOTDIR : errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks || !MayFollow(folder_, st)) Raise(EACCES);
            const std::string target = ReadLink(folder_, part, st.st_size);
            if (last) path_ = target.starts_with('/') ? target : FolderText(path_) + target;
            Push(parts, target);
            if (target.starts_with('/')) Replace(folder_, OpenFolder(AT_FDCWD, "/"));
            continue;
        }
        if (last) {
            name_ = std::move(part);
            break;
        }
        if (!S_ISDIR(st.st_mode)) Raise(ENOTDIR);
        const int next = OpenFolder(folder_, part);
        if (next < 0 && (errno == ENOTDIR || errno == ELOOP || errno == ENOENT)) {
            // Changed since it was looked at (a link now): look again.
            if (++links > kMaxLinks) Raise(EACCES);
            parts.push_back(std::move(part));
            continue;
        }
        Replace(folder_, next);
    }
}

TFilePlace::~TFilePlace() {
    if (folder_ >= 0) ::close(folder_);
}

std::string TFilePlace::PathOf(const std::string& name) const {
    return FolderText(path_) + name;
}

FileKind TFilePlace::Kind() const {
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISREG(st.st_mode) ? FileKind::Regular : FileKind::Other;
    if (errno == ENOENT) return FileKind::None;
    Raise(errno);
}

int TFilePlace::Open(TFile::Access access) const {
    // Nothing but a regular file is opened at all: a device's open may act.
    if (Kind() == FileKind::Other) Raise(EACCES);
    const int fd = ::openat(folder_, name_.c_str(),
                            OpenFlags(access) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A link or a FIFO without a reader took the file's place since.
        Raise(errno == ELOOP || errno == ENXIO ? EACCES : errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Raise(EACCES);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace platform::rtl
