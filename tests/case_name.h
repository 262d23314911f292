// Readable names for parameterised cases: gtest takes letters, digits and
// underscores only, so "a tie stays out" becomes "ATieStaysOut".
#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

inline std::string CaseName(const std::string& words) {
    std::string name;
    bool capital = true;
    for (const char c : words) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            capital = false;
        } else {
            capital = true;
        }
    }
    return name;
}

// The name generator for cases that say what they are in a `what` field.
struct ByWhat {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return CaseName(info.param.what);
    }
};
