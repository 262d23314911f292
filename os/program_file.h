// The running program's own file, and what it keeps beside itself.
#pragma once

#include <string>

namespace platform::os {

// Its full path with every link resolved; "" when the system cannot tell.
// Asked first before the program changes its folder: a program started by a
// relative name is found through the folder it was started in.
std::string ProgramFile();

// The folder part of a file's path, ending in the separator ("" for none).
std::string ExtractFilePath(const std::string& file);

}  // namespace platform::os
