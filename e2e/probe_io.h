// What the probe programs share: answers on stdout, one line each, the real
// machine started or the reason it could not be, and the loop that reads
// their commands.
#pragma once

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "machines/sdl/sdl_system.h"

namespace e2e {

inline void Reply(const std::string& line) {
    std::cout << line << std::endl;
}

// nullptr, after answering "error <why>", when there is no machine.
inline std::unique_ptr<platform::SdlSystem> StartMachine() {
    try {
        return std::make_unique<platform::SdlSystem>();
    } catch (const std::exception& e) {
        Reply(std::string("error ") + e.what());
        return nullptr;
    }
}

enum class Served { Answered, Unknown, Quit };

// Answers "ready", then reads commands from stdin, one a line, until the end
// of input or a command served as Quit: handle(word, rest of the line)
// answers each. A command it does not know is answered "error unknown command
// <word>", an exception "error <what>".
template <class Handle>
void ServeCommands(Handle handle) {
    Reply("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        try {
            const Served served = handle(cmd, in);
            if (served == Served::Quit) return;
            if (served == Served::Unknown) Reply("error unknown command " + cmd);
        } catch (const std::exception& e) {
            Reply(std::string("error ") + e.what());
        }
    }
}

}  // namespace e2e
