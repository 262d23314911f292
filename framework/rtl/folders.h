// The folder calls the program makes of the system: where the player's home
// is, making a folder for the player alone, entering one.
#pragma once

#include <string>

namespace platform::rtl {

// HOME, or where it is unset or empty, the password database's entry for the
// process's user; empty when neither says.
std::string HomeFolder();

// Makes the folder at path, readable, writable and searchable by its owner
// alone. 0 when it is made or is there already, else the errno of the failure.
int MakePrivateFolder(const std::string& path);

// Makes the folder at path the current one: 0, or the errno of the failure.
int EnterFolder(const std::string& path);

}  // namespace platform::rtl
