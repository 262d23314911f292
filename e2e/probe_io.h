// What the probe programs share: answers on stdout, one line each, and the
// real machine started or the reason it could not be.
#pragma once

#include <iostream>
#include <memory>
#include <string>

#include "platform/sdl/sdl_system.h"

namespace e2e {

inline void Reply(const std::string& line) { std::cout << line << std::endl; }

// nullptr, after answering "error <why>", when there is no machine.
inline std::unique_ptr<platform::SdlSystem> StartMachine() {
    try {
        return std::make_unique<platform::SdlSystem>();
    } catch (const std::exception& e) {
        Reply(std::string("error ") + e.what());
        return nullptr;
    }
}

}  // namespace e2e
