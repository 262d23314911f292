// Whether a folder is the player's alone: that no other user can change what
// it holds, so that nobody can plant a link or a file there for the save to
// follow. The rule is OpenSSH's for the folders above a user's keys, with
// Debian's allowance for a group that has the player for its only member.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::rtl {

// What the rule looks at of a folder: owner, group and mode bits (st_mode's).
struct FolderFacts {
    uint32_t owner = 0, group = 0, mode = 0;
};

// Who besides its owner and the superuser may change a folder.
enum class FolderWriters {
    None,        // nobody: it is the player's alone, or root's
    OtherOwner,  // its owner, another user
    Everyone,    // every user: it is writable by others and not sticky
    Group,       // its group, which has members besides the player
};

// The rule for one folder and the player uid. groupIsPlayers: the folder's
// group has the player for its one member (a per-user group). A sticky
// folder lets nobody change what others made in it, so its write bits count
// for nothing; its owner still does.
FolderWriters WritersOf(const FolderFacts& folder, uint32_t uid, bool groupIsPlayers);

// A folder that others may change, as the player is told of it.
struct SharedFolder {
    std::string path;   // its links resolved
    std::string owner;  // the owner's user name, or the number where it has none
    std::string group;  // likewise
    FolderWriters writers = FolderWriters::None;
};

// Checks the folder at path and every folder above it, links resolved, from
// the root down, for the process's file-system uid: the first that another
// user may change, or nullopt when none. Where path is not there (yet), the
// deepest part of it that is there is checked, and what is above it; what
// else cannot be resolved is nullopt too: making or entering it says why.
std::optional<SharedFolder> FirstSharedFolder(const std::string& path);

// Why the player is not let into a folder below that one, in plain words.
std::string SharedFolderReason(const SharedFolder& folder);

}  // namespace platform::rtl
