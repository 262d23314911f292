#pragma once

namespace shell {

// The program's main sequence on whatever machine is set up; returns the
// process's exit status.
int RunProgram();

}  // namespace shell
