// The running program's own file, for what the game keeps beside it.
#pragma once

#include <string>

namespace platform::rtl {

// Its full path; "morvane" when the system cannot tell.
std::string ProgramFile();

// The folder of ProgramFile(), ending in the separator.
std::string ProgramFolder();

}  // namespace platform::rtl
