// Processes as /proc shows them, for tests of what a program starts and leaves.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The children of `pid` (0: of this process), the dead not yet reaped among them.
std::vector<pid_t> ChildrenOf(pid_t pid = 0);
// Those whose command name is `name`.
std::vector<pid_t> ChildrenNamed(const std::string& name, pid_t pid = 0);
// The process's state letter ('Z' for a dead one nobody has reaped); 0 when it is gone.
char StateOf(pid_t pid);
