/*
 * Assembles shader text into tokens and creates a material program from them, asserting with the
 * assembler's message on failure.
 */
#include "Engine/Map/MapProgram.h"

#include <string>
#include <vector>

#include "Base/Rtl/Assert.h"
#include "Platform/D3d9/D3d9.h"

HGrMaterialProgram MapProgramCreate(u32 kind, const MapProgramText& program) {
    std::vector<u32> tokens;
    std::string error;
    const bool assembled = D3d9AssembleShader(program.text, &tokens, &error);
    ASSERTMSG(assembled, error.c_str());
    // The size is in bytes, four to a token.
    return GrMaterialProgramCreate(kind, (u32)(tokens.size() * 4), tokens.data(), program.constantCount,
                                   program.constants);
}
