/*
 * Holds the process's machine as a borrowed pointer; Machine throws while it is null.
 */
#include "machine_interface/system/system.h"

namespace platform {
namespace {
System* current = nullptr;
}

System& Machine() {
    if (!current) throw SystemError("No machine has been set up");
    return *current;
}

void SetMachine(System* system) {
    current = system;
}

}  // namespace platform
