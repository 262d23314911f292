#pragma once

namespace shell {

// The program's main sequence on whatever machine is set up; returns the
// process's exit status. In the data folder (shell/data_folder.h) when asked:
// a folder that cannot be had is shown in the error box, and after its OK the
// program ends with status 1.
int RunProgram(bool inDataFolder = false);

// What follows the application object's end, in its order: no application
// and no Form1, the input layer finalized, the event hub and the message box
// reset. For whatever runs the game's parts without RunProgram, too.
void EndProgram();

}  // namespace shell
