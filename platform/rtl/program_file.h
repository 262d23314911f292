// The running program's own file, for what the game keeps beside it.
#pragma once

#include <string>

namespace platform::rtl {

// Its full path; "morvane" when the system cannot tell.
std::string ProgramFile();

// The folder part of a file's path, ending in the separator ("" for none).
std::string ExtractFilePath(const std::string& file);

}  // namespace platform::rtl
