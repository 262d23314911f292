// hiscores.dat: read once at set-up, written once when the player stops.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "highscores/HighScores.h"
#include "platform/app/application.h"
#include "platform/rtl/file_io.h"

namespace Unit1 {

using platform::rtl::EInOutError;
using platform::rtl::TFile;

namespace {

constexpr size_t kLevelOffset = 256;
constexpr size_t kDelayOffset = 257;

int32_t LittleEndian32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

std::string Folder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr const char* kTemporaryPrefix = ".hiscores.dat.tmp-";
// mkstemp's six letters and digits.
constexpr size_t kTemporaryLetters = 6;
// Longer than any save takes, so that another running copy's file is left alone.
constexpr time_t kStaleAfterSeconds = 10 * 60;

[[noreturn]] void AccessDenied() {
    throw EInOutError(EACCES);
}

// The file a path finally names: a save replaces a symbolic link's target,
// never the link itself. A loop is refused.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) AccessDenied();
        target.resize(static_cast<size_t>(n));
        path = target.front() == '/' ? target : Folder(path) + "/" + target;
    }
    AccessDenied();
}

// Opens without waiting on a FIFO's other end, then blocks as files do.
int OpenNoWait(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The score file to write over, if there is one: a regular file, or nothing
// at all. Anything else by that name is refused, never written through.
bool OpenExisting(const std::string& target, TFile& file, struct stat& st) {
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        throw EInOutError(errno);
    }
    if (!S_ISREG(st.st_mode)) AccessDenied();
    // No link may have taken the file's place since.
    const int fd = OpenNoWait(target, O_WRONLY | O_NOFOLLOW);
    if (fd < 0) throw EInOutError(errno == ELOOP ? EACCES : errno);
    file.Attach(fd);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) AccessDenied();
    return true;
}

// Last record first, each in one write at its place: written over the old
// table, the file stays whole at every moment, and since a new entry only
// moves the ones below it down, every old entry the new table keeps is in it.
void WriteRecords(TFile& file, const std::array<uint8_t, kScoreFileSize>& image) {
    for (size_t k = kScoreEntries; k >= 1; --k) {
        const size_t at = kScoreRecordSize * (k - 1);
        file.WriteAt(static_cast<off_t>(at), image.data() + at, kScoreRecordSize);
    }
    file.Flush();
    file.Close();
}

bool IsTemporaryName(std::string_view name) {
    const std::string_view prefix = kTemporaryPrefix;
    if (name.size() != prefix.size() + kTemporaryLetters || !name.starts_with(prefix))
        return false;
    for (const char c : name.substr(prefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Temporaries of saves that were killed: only the player's own regular files
// of that exact name, no larger than a table, untouched for a while.
void RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_size <= static_cast<off_t>(kScoreFileSize) &&
            now - st.st_mtime >= kStaleAfterSeconds)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool FolderRefusesNewFile(int code) {
    return code == EACCES || code == EPERM || code == EROFS;
}

}  // namespace

std::array<uint8_t, kScoreFileSize> ScoreFileImage() {
    std::array<uint8_t, kScoreFileSize> image{};
    for (int i = 1; i <= kScoreEntries; ++i) {
        uint8_t* record = image.data() + kScoreRecordSize * static_cast<size_t>(i - 1);
        const auto& name = scores.ScoreNames[i].bytes;
        std::memcpy(record, name.data(), name.size());
        record[kLevelOffset] = scores.ScoreLevels[i];
        const auto delay = static_cast<uint32_t>(scores.ScoreDelays[i]);
        for (int b = 0; b < 4; ++b)
            record[kDelayOffset + static_cast<size_t>(b)] = static_cast<uint8_t>(delay >> (8 * b));
    }
    return image;
}

void LoadHighScores() {
    for (int i = 1; i <= kScoreEntries; ++i) SetDefaultEntry(i);
    // Read-only, so that a file that may not be written still shows its scores.
    const int fd = OpenNoWait(kScoreFileName, O_RDONLY);
    scores.FileUnread = fd < 0 && errno != ENOENT;
    if (fd < 0) return;
    TFile file;
    file.Attach(fd);
    struct stat st {};
    // A folder or a device by that name is no table: the defaults, silently.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
    try {
        std::array<uint8_t, kScoreRecordSize> record{};
        for (int i = 1; i <= kScoreEntries; ++i) {
            file.BlockRead(record.data(), 256);
            file.BlockRead(record.data() + kLevelOffset, 1);
            file.BlockRead(record.data() + kDelayOffset, 4);
            // Only a whole record replaces its default.
            std::memcpy(scores.ScoreNames[i].bytes.data(), record.data(), 256);
            scores.ScoreLevels[i] = record[kLevelOffset];
            scores.ScoreDelays[i] = LittleEndian32(record.data() + kDelayOffset);
        }
        file.Close();
    } catch (const EInOutError& e) {
        // Reported once; the game goes on, and the next save replaces the file.
        if (platform::Application) platform::Application->ShowException(e);
    }
}

void SaveHighScores() {
    if (scores.FileUnread) AccessDenied();
    const auto image = ScoreFileImage();
    const std::string target = FollowLinks(kScoreFileName);
    const std::string folder = Folder(target);

    struct stat old {};
    TFile inPlace;
    const bool exists = OpenExisting(target, inPlace, old);
    RemoveStaleTemporaries(folder);

    std::string temp = folder + "/" + kTemporaryPrefix + std::string(kTemporaryLetters, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (!exists || !FolderRefusesNewFile(code)) throw EInOutError(code);
        // The folder takes no new file: over the old one, never truncating it.
        WriteRecords(inPlace, image);
        return;
    }

    TFile file;
    file.Attach(fd);
    try {
        if (::fchmod(fd, exists ? old.st_mode & 07777 : NewFileMode()) != 0)
            throw EInOutError(errno);
        // Only a privileged player can keep someone else's ownership; others own it already.
        if (exists && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
            static_cast<void>(::fchown(fd, old.st_uid, old.st_gid));
        WriteRecords(file, image);
        if (::rename(temp.c_str(), target.c_str()) != 0) throw EInOutError(errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Make the rename itself durable; a folder that cannot be synced changes nothing.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace Unit1
