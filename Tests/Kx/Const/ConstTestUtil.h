// Shared helpers of the constant-table tests.
#pragma once

#include <string>

// An assertion text as a death-test pattern (its regular-expression characters escaped).
inline std::string AssertPattern(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string("()[]{}.*+?^$|\\").find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}
