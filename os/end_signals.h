// The signals that ask the program to end (Ctrl+C, SIGTERM, a terminal's or a
// session's hang-up): the first is kept for the program to leave as a player
// would, the second ends the process at once.
#pragma once

namespace platform::os {

// Catches SIGINT, SIGTERM and SIGHUP from now on. Before it, and in a process
// that never calls it, they end the process as usual.
void CatchEndSignals();

// The first of them caught, once: its number, then 0 at every later call.
int TakeEndSignal();

// The number of the first one caught in the process's life, 0 for none.
int EndSignal();

}  // namespace platform::os
