// The dynamic loader's search path (LD_LIBRARY_PATH) as the program lets it
// stand: an empty entry, as in "/usr/local/lib:", and any other relative one
// name the current folder, which may be anyone's (it holds hiscores.dat, and
// may be /tmp); a library there must never be loaded, by the program or by a
// process it starts.
#pragma once

#include <string>

namespace platform::os {

// The entries of a search path that name a folder whatever the current one
// is (those starting with '/'), in their order, joined by ':'.
std::string AbsoluteEntries(const std::string& searchPath);

// Runs the program again, once, with only the absolute entries of
// LD_LIBRARY_PATH, before it loads anything of its own: the loader reads the
// variable only as a program starts. Returns at once when nothing is to drop,
// and where the program's file is unknown (it then loads nothing anyway) or
// the new start failed, which it says on standard error.
void StartWithoutRelativeLibraryPath(char** argv);

}  // namespace platform::os
