// Where a file is: its folder, held open, and its name there. Everything done
// to the file afterwards goes through that folder's descriptor, so a link or a
// folder that changes after the search cannot send it elsewhere.
#pragma once

#include <cstdint>
#include <string>

#include "framework/rtl/file_io.h"

namespace platform::rtl {

// The process's file-system uid, whose files and links count as its own.
uint32_t FileSystemUid();

// What a name in a folder holds, as far as its users need to tell.
enum class FileKind {
    None,     // nothing: the name is free
    Regular,  // a regular file
    Other,    // a folder, a link, a device, a FIFO, a socket
};

class TFilePlace {
public:
    // Finds path as the system would, except that a symbolic link is followed
    // only where the kernel's protection of sticky folders lets it be
    // (fs.protected_symlinks), whatever that setting says: never a link in a
    // sticky world-writable folder owned by neither the process nor the
    // folder's owner. Such a link, a loop and a path that names a folder raise
    // EInOutError "File access denied"; a missing folder "Path not found". The
    // file itself need not exist.
    explicit TFilePlace(const std::string& path);
    ~TFilePlace();
    TFilePlace(const TFilePlace&) = delete;
    TFilePlace& operator=(const TFilePlace&) = delete;

    // The folder's descriptor: readable where the folder may be read (listing,
    // syncing), else only a handle for the calls relative to it.
    int Folder() const { return folder_; }
    // The file's name in the folder; never a link.
    const std::string& Name() const { return name_; }
    // The path of the file as the links spell it, for messages.
    const std::string& Path() const { return path_; }
    // The path of another name in the same folder, for messages.
    std::string PathOf(const std::string& name) const;

    // What the name holds now, without following it.
    FileKind Kind() const;
    // Opens the regular file by the name, never through a link and without
    // waiting on a FIFO; what is no regular file is refused. The descriptor,
    // for TFile::Attach.
    int Open(TFile::Access access) const;

private:
    // From folder_ on to the file's folder and name.
    void Walk(const std::string& path);

    int folder_ = -1;
    std::string name_;
    std::string path_;
};

}  // namespace platform::rtl
