#include "framework/rtl/file_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "framework/rtl/file_io.h"

namespace platform::rtl {

namespace {

constexpr const char* kTemporaryMark = ".tmp-";
constexpr size_t kTemporaryLetters = 6;
constexpr std::string_view kLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Longer than any save takes, so that another running copy's file is left alone.
constexpr time_t kStaleAfterSeconds = 10 * 60;
// Tries for a free name before giving up.
constexpr int kNameTries = 1000;

[[noreturn]] void Raise(int code) {
    throw EInOutError(code);
}

std::string TemporaryPrefix(const TFilePlace& place) {
    return "." + place.Name() + kTemporaryMark;
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + kTemporaryLetters || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

void RemoveStaleTemporaries(const TFilePlace& place, size_t largest) {
    const int fd = ::dup(place.Folder());
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // A folder that may not be listed keeps what it holds.
        if (fd >= 0) ::close(fd);
        return;
    }
    const std::string prefix = TemporaryPrefix(place);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, prefix)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == FileSystemUid() &&
            st.st_size <= static_cast<off_t>(largest) && now - st.st_mtime >= kStaleAfterSeconds)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// A new file in place's folder by the first name that make() gives and no
// entry holds yet; -1 and errno when none can be made.
template <class Make>
int CreateNew(const TFilePlace& place, Make make, std::string& name) {
    for (int n = 0; n < kNameTries; ++n) {
        name = make(n);
        const int fd = ::openat(place.Folder(), name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

std::string TemporaryName(const TFilePlace& place) {
    unsigned char random[kTemporaryLetters] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        for (unsigned char& r : random) r = static_cast<unsigned char>(std::rand());
    std::string name = TemporaryPrefix(place);
    for (const unsigned char r : random) name += kLetters[r % kLetters.size()];
    return name;
}

std::string CopyName(const TFilePlace& place, const std::string& suffix, int n) {
    std::string name = place.Name() + suffix;
    if (n > 0) name.append(".").append(std::to_string(n));
    return name;
}

// The system cuts a write at the limit and then fails the next: a write that
// cannot be whole is not started.
void CheckSizeLimit(size_t size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < size)
        Raise(EFBIG);
}

void WritePieces(TFile& file, std::span<const uint8_t> bytes, std::span<const FilePiece> order) {
    for (const FilePiece& piece : order)
        file.WriteAt(static_cast<off_t>(piece.offset), bytes.data() + piece.offset, piece.size);
    file.Flush();
    file.Close();
}

bool OutOfSpace(int code) {
    return code == ENOSPC || code == EDQUOT;
}

bool FolderTakesNoNewFile(int code) {
    return code == EACCES || code == EPERM || code == EROFS || OutOfSpace(code);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void CopyBeside(const TFilePlace& place, const std::string& suffix, const struct stat& old) {
    TFile from;
    from.Attach(place.Open(TFile::Access::ReadOnly));
    struct stat st {};
    if (::fstat(from.Handle(), &st) != 0 || st.st_dev != old.st_dev || st.st_ino != old.st_ino)
        Raise(EACCES);
    std::string name;
    const int fd = CreateNew(
        place, [&](int n) { return CopyName(place, suffix, n); }, name);
    if (fd < 0) Raise(errno);
    TFile to;
    to.Attach(fd);
    try {
        if (::fchmod(fd, old.st_mode & 0777) != 0) Raise(errno);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(from.Handle(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Raise(errno);
            if (n == 0) break;
            to.BlockWrite(buffer, static_cast<size_t>(n));
        }
        to.Flush();
        to.Close();
    } catch (...) {
        ::unlinkat(place.Folder(), name.c_str(), 0);
        throw;
    }
}

// The old file's bytes under a free name beside it, synced; where that
// cannot be, the player is told why the file stays.
void KeepCopy(const TFilePlace& place, const std::string& suffix, const struct stat& old) {
    try {
        CopyBeside(place, suffix, old);
    } catch (const EInOutError& e) {
        throw EInOutError(e.ErrorCode,
                          "No copy of " + place.Path() + " could be kept, so it is not replaced");
    }
}

}  // namespace

std::string FreeName(const TFilePlace& place, const std::string& suffix) {
    int n = 0;
    struct stat st {};
    while (n + 1 < kNameTries && ::fstatat(place.Folder(), CopyName(place, suffix, n).c_str(), &st,
                                           AT_SYMLINK_NOFOLLOW) == 0)
        ++n;
    return CopyName(place, suffix, n);
}

void SaveFile(const TFilePlace& place, std::span<const uint8_t> bytes,
              std::span<const FilePiece> order, const std::string& keepSuffix) {
    CheckSizeLimit(bytes.size());
    struct stat old {};
    TFile inPlace;
    const bool exists = place.Kind() != FileKind::None;
    if (exists) {
        inPlace.Attach(place.Open(TFile::Access::WriteOnly));
        if (::fstat(inPlace.Handle(), &old) != 0) Raise(errno);
        if (!keepSuffix.empty()) KeepCopy(place, keepSuffix, old);
    }
    RemoveStaleTemporaries(place, bytes.size());

    const int folder = place.Folder();
    std::string temp;
    const int fd = CreateNew(
        place, [&](int) { return TemporaryName(place); }, temp);
    if (fd < 0) {
        const int code = errno;
        if (!exists || !FolderTakesNoNewFile(code)) Raise(code);
        WritePieces(inPlace, bytes, order);
        return;
    }
    try {
        TFile file;
        file.Attach(fd);
        if (::fchmod(fd, exists ? old.st_mode & 07777 : NewFileMode()) != 0) Raise(errno);
        // Only a privileged player can keep someone else's ownership; others own it already.
        if (exists && (old.st_uid != FileSystemUid() || old.st_gid != ::getegid()))
            static_cast<void>(::fchown(fd, old.st_uid, old.st_gid));
        WritePieces(file, bytes, order);
        if (::renameat(folder, temp.c_str(), folder, place.Name().c_str()) != 0) Raise(errno);
    } catch (const EInOutError& e) {
        // The temporary goes (and its blocks with it, its descriptor closed)
        // before the old file's own blocks take the table, which needs none.
        ::unlinkat(folder, temp.c_str(), 0);
        if (!exists || !OutOfSpace(e.ErrorCode)) throw;
        WritePieces(inPlace, bytes, order);
        return;
    } catch (...) {
        ::unlinkat(folder, temp.c_str(), 0);
        throw;
    }
    // Makes the rename itself durable; a folder that cannot be synced changes nothing.
    ::fsync(folder);
}

}  // namespace platform::rtl
