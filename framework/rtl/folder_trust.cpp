#include "framework/rtl/folder_trust.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "framework/rtl/file_place.h"

namespace platform::rtl {

namespace {

std::string UserName(uint32_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

std::string GroupName(uint32_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

// Whether the player is the group's one member, by the group's list or by
// being the primary group of users. A group of no members is nobody's: a
// program running with it (setgid) may write there.
bool GroupIsPlayers(uint32_t gid, uint32_t uid) {
    const group* entry = ::getgrgid(gid);
    if (!entry) return false;
    std::vector<std::string> listed;
    for (char** member = entry->gr_mem; *member; ++member) listed.emplace_back(*member);
    const std::string player = UserName(uid);
    bool members = false;
    for (const std::string& name : listed) {
        if (name != player) return false;
        members = true;
    }
    ::setpwent();
    while (const passwd* user = ::getpwent()) {
        if (user->pw_gid != gid) continue;
        if (user->pw_uid != uid) {
            ::endpwent();
            return false;
        }
        members = true;
    }
    ::endpwent();
    return members;
}

// The deepest part of a path that is there.
std::string ExistingPart(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string existing = "/";
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        struct stat st {};
        if (::stat(part.c_str(), &st) != 0) return existing;
        existing = part;
        if (end == std::string::npos) return existing;
    }
}

}  // namespace

FolderWriters WritersOf(const FolderFacts& folder, uint32_t uid, bool groupIsPlayers) {
    if (folder.owner != uid && folder.owner != 0) return FolderWriters::OtherOwner;
    if (folder.mode & S_ISVTX) return FolderWriters::None;
    if (folder.mode & S_IWOTH) return FolderWriters::Everyone;
    if ((folder.mode & S_IWGRP) && !groupIsPlayers) return FolderWriters::Group;
    return FolderWriters::None;
}

std::optional<SharedFolder> FirstSharedFolder(const std::string& path) {
    char* resolved = ::realpath(ExistingPart(path).c_str(), nullptr);
    if (!resolved) return std::nullopt;
    const std::string real = resolved;
    std::free(resolved);
    const uint32_t uid = FileSystemUid();
    // From the root down: the highest folder others may change is the one to name.
    for (size_t end = 1;; end = real.find('/', end + 1)) {
        const std::string folder = end == std::string::npos ? real : real.substr(0, end);
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
        const FolderFacts facts{st.st_uid, st.st_gid, st.st_mode};
        // Only a group-writable folder asks who is in its group.
        const bool groupIsPlayers = (st.st_mode & S_IWGRP) && GroupIsPlayers(st.st_gid, uid);
        const FolderWriters writers = WritersOf(facts, uid, groupIsPlayers);
        if (writers != FolderWriters::None)
            return SharedFolder{folder, UserName(st.st_uid), GroupName(st.st_gid), writers};
        if (end == std::string::npos) return std::nullopt;
    }
}

std::string SharedFolderReason(const SharedFolder& folder) {
    switch (folder.writers) {
        case FolderWriters::OtherOwner:
            return folder.path + " belongs to " + folder.owner + ", not to you";
        case FolderWriters::Everyone:
            return folder.path + " (owner " + folder.owner + ") may be changed by every user";
        case FolderWriters::Group:
            return folder.path + " (owner " + folder.owner + ") may be changed by the group " +
                   folder.group + ", not by you alone";
        case FolderWriters::None:
            break;
    }
    return {};
}

}  // namespace platform::rtl
