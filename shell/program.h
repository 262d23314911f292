#pragma once

#include <string>

#include "framework/gdi/font.h"

namespace shell {

// The program's main sequence on whatever machine is set up; returns the
// process's exit status. In the data folder (shell/data_folder.h) when asked:
// a folder that cannot be had is shown in the error box, and after its OK the
// program ends with status 1.
int RunProgram(bool inDataFolder = false);

// Whether the faces the program's texts are drawn in can be had. Where they
// cannot (fontconfig finds no font), says which face is missing and which
// Debian package provides it on standard error and, where the window system
// has a box of its own that needs no font of ours, in that box too. Looks
// and tells once.
bool FontsFound();
// What it says of a missing face, and how it tells it (the caption: title).
std::string MissingFaceText(const platform::MissingFace& missing);
void TellMissingFace(const platform::MissingFace& missing, const std::string& title);

// What follows the application object's end, in its order: no application
// and no Form1, the input layer finalized, the event hub and the message box
// reset. For whatever runs the game's parts without RunProgram, too.
void EndProgram();

}  // namespace shell
