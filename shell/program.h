#pragma once

namespace shell {

// The program's main sequence on whatever machine is set up; returns the
// process's exit status. In the data folder (shell/data_folder.h) when asked:
// a folder that cannot be had is shown in the error box, and after its OK the
// program ends with status 1.
int RunProgram(bool inDataFolder = false);

}  // namespace shell
