// The player's data folder, where a game started from the desktop's menu
// keeps hiscores.dat, placed by the desktop's rules: $XDG_DATA_HOME when it
// is an absolute path (a relative one is ignored), else ~/.local/share, the
// home folder taken from HOME or, where HOME is unset or empty, from the
// password database; in it, "morvane".
#pragma once

#include <string>

namespace shell {

std::string DataFolder();

// Makes the folder where missing (each new part private to the player, as
// those rules ask) and makes it the current one. Throws platform::Exception
// naming the folder, with the system's reason.
void EnterDataFolder();

}  // namespace shell
