// hiscores.dat: read once at set-up, written once when the player stops.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// The file a path finally names: a save replaces a symbolic link's target,
// never the link itself. A loop is left for the open to report.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size()) return path;
        target.resize(static_cast<size_t>(n));
        path = target.front() == '/' ? target : Folder(path) + "/" + target;
    }
    return path;
}

// Opens without waiting on a FIFO's other end, then blocks as files do.
int OpenNoWait(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void WriteImage(TFile& file, const std::array<uint8_t, kScoreFileSize>& image) {
    for (size_t at = 0; at < kScoreFileSize; at += kScoreRecordSize) {
        file.BlockWrite(image.data() + at, 256);
        file.BlockWrite(image.data() + at + kLevelOffset, 1);
        file.BlockWrite(image.data() + at + kDelayOffset, 4);
    }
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
    const auto image = ScoreFileImage();
    const std::string target = FollowLinks(kScoreFileName);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // A file that may not be written is not replaced either.
    TFile inPlace;
    if (exists) {
        const int fd = OpenNoWait(target, O_WRONLY);
        if (fd < 0) throw EInOutError(errno);
        inPlace.Attach(fd);
    }

    std::string temp = Folder(target) + "/.hiscores.dat.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        if (!FolderRefusesNewFile(code)) throw EInOutError(code);
        // The folder takes no new file: write over the old one, as it always was.
        if (!exists) inPlace.Rewrite(target, NewFileMode());
        inPlace.Truncate();
        WriteImage(inPlace, image);
        inPlace.Flush();
        inPlace.Close();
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
        WriteImage(file, image);
        file.Flush();
        file.Close();
        if (::rename(temp.c_str(), target.c_str()) != 0) throw EInOutError(errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // Make the rename itself durable; a folder that cannot be synced changes nothing.
    const int folder = ::open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace Unit1
