// Shader tokens: checking, the pre-pass that readies them for translation, and translation to
// GLSL 1.20 with MojoShader. Token blobs come from files, so everything here is bounds-checked
// and answers an error instead of failing.
#pragma once

#include <string>
#include <vector>

#include "Base/Rtl/Types.h"

namespace D3d9Shader {

// Register types of shader parameters.
enum RegType : u32 {
    REG_TEMP = 0,
    REG_INPUT = 1,
    REG_CONST = 2,
    REG_ADDR = 3,  // a0 in vertex shaders, t# in pixel shaders
    REG_RASTOUT = 4,
    REG_ATTROUT = 5,
    REG_OUTPUT = 6,
    REG_CONSTINT = 7,
    REG_COLOROUT = 8,
    REG_SAMPLER = 10,
};

constexpr u32 OP_MOV = 1;
constexpr u32 OP_DCL = 31;
constexpr u32 OP_MOVA = 46;
constexpr u32 OP_DEF = 81;
constexpr u32 OP_PHASE = 0xFFFD;
constexpr u32 OP_COMMENT = 0xFFFE;
constexpr u32 OP_END = 0xFFFF;

struct Prepared {
    bool vertex = false;
    u32 major = 0;
    u32 minor = 0;
    bool addedConstantTable = false;
    u32 addressLoadsRewritten = 0;
    bool convertedPs14 = false;  // a ps_1_4 program rewritten as ps_2_0
    std::vector<u32> tokens;     // the readied program
};

// Checks a token blob against the shader models the layer takes (vs_1_1, vs_2_0, ps_1_1 to
// ps_1_4, ps_2_0) and their register limits, then readies it for translation: a vertex program
// without a constant table gets one that declares the float constant file (`vsConstants`
// registers) as one array, so that relative addressing translates; vs_1_x address loads
// (`mov a0.x, src`) become `mova`; ps_1_4 programs are rewritten as ps_2_0 (MojoShader's GLSL
// has no texld or texcrd of ps_1_4). Answers false with the reason.
bool Prepare(const void* data, u32 bytes, u32 vsConstants, Prepared* out, std::string* error);

// Scans a token stream of unknown length for its end token, reading at most `maxBytes`.
// Answers the byte size including the end token, or 0 when there is none.
u32 MeasureTokens(const u32* tokens, u32 maxBytes);

struct Attribute {
    u32 usage;
    u32 index;
    std::string name;
};

struct Translated {
    std::string glsl;
    std::vector<Attribute> attributes;  // vertex inputs
    std::vector<u32> samplers;          // sampler registers used
    std::vector<u32> samplerTypes;      // MojoShader sampler type per sampler (0 2D, 1 cube, 2 volume)
    bool writesFog = false;             // a vertex program that writes oFog
    // The float uniform array, packed in MojoShader's order: runs of registers.
    struct Run {
        u32 reg;
        u32 count;
    };
    std::vector<Run> floatRuns;
    u32 floatConstants = 0;  // total registers of the packed array
};

// Translates a readied program to GLSL 1.20. Answers false with MojoShader's error.
bool Translate(const Prepared& prepared, Translated* out, std::string* error);

}  // namespace D3d9Shader
