// The model module's built-ins from their program text: the glow pixel program (tokens and the
// names of its twelve constants) and five material files ("AMAT" version 4) of one pixel
// program each, written as the source file the program carries.
#pragma once

#include <string>
#include <vector>

struct MbBuiltins {
    std::string glow;                    // the glow program's tokens
    std::vector<std::string> glowConstants;
    std::vector<std::string> files;      // in the order of the MODEL_AMAT_ numbers
};

// False with the assembler's error.
bool MbBuild(MbBuiltins* out, std::string* error);
std::string MbWriteSource(const MbBuiltins& builtins);
constexpr const char* MB_SOURCE_PATH = "Engine/Model/MdlBuiltinData.cpp";
