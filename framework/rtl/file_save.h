// Saving a small file so that no failure, kill or crash loses what it held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "framework/rtl/file_place.h"

namespace platform::rtl {

// A piece of a file's content, written in one call at its offset.
struct FilePiece {
    size_t offset = 0;
    size_t size = 0;
};

// Replaces the file at place with bytes, its pieces written in the order
// given. Normally a new file beside it (".NAME.tmp-XXXXXX"), synced, renamed
// into place and the rename synced: a failed or killed save leaves the old
// file. Only where the folder takes no new file (refused, read-only, out of
// inodes or quota) or the new file finds no room for its bytes (a full disk
// or quota) is an existing file written over in place, never shortened.
// Refuses ("File access denied") what is no regular file; starts no write
// that the file-size limit would cut ("I/O error 27").
// Removes first what killed saves left: the process's own regular files of
// the temporary's name, no larger than bytes, untouched for ten minutes.
// keepSuffix not empty: the old file's bytes are first copied to
// FreeName(place, keepSuffix); where no copy can be made nothing is written.
// Raises EInOutError.
void SaveFile(const TFilePlace& place, std::span<const uint8_t> bytes,
              std::span<const FilePiece> order, const std::string& keepSuffix = {});

// The first free name in place's folder of place's name with suffix, then
// with ".1", ".2", ... after it.
std::string FreeName(const TFilePlace& place, const std::string& suffix);

}  // namespace platform::rtl
