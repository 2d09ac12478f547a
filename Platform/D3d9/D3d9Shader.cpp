// Shader token checking, the translation pre-pass, and MojoShader translation.
#include "Platform/D3d9/D3d9Shader.h"

#include <mojoshader.h>

#include <cstdio>
#include <cstring>

#include "Platform/D3d9/D3d9.h"

namespace D3d9Shader {
namespace {

constexpr u32 PARAM_BIT = 0x80000000u;
constexpr u32 RELATIVE_BIT = 1u << 13;
constexpr u32 MAX_TOKENS = 1u << 20;

u32 RegTypeOf(u32 param) {
    return ((param >> 28) & 7) | ((param >> 8) & 0x18);
}
u32 RegNumOf(u32 param) {
    return param & 0x7FF;
}

struct Limits {
    u32 temps;
    u32 consts;
    u32 instructions;
};

bool LimitsFor(bool vertex, u32 major, u32 minor, u32 vsConstants, Limits* out) {
    if (vertex) {
        if (major == 1 && minor == 1) {
            *out = {12, vsConstants, 128};
            return true;
        }
        if (major == 2 && minor == 0) {
            *out = {12, vsConstants, 256};
            return true;
        }
        return false;
    }
    if (major == 1 && minor >= 1 && minor <= 3) {
        *out = {2, 8, 12};
        return true;
    }
    if (major == 1 && minor == 4) {
        *out = {6, 8, 28};
        return true;
    }
    if (major == 2 && minor == 0) {
        *out = {12, 32, 96};
        return true;
    }
    return false;
}

void PutU16(std::vector<u8>* b, u32 v) {
    b->push_back(u8(v));
    b->push_back(u8(v >> 8));
}
void PutU32(std::vector<u8>* b, u32 v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

// A constant table comment declaring c0..c(n-1) as one float4 array named "c".
std::vector<u32> ConstantTableComment(bool vertex, u32 major, u32 minor, u32 registers) {
    std::vector<u8> t;
    // Header: size, creator, version, constants, constant info, flags, target.
    const u32 header = 28, info = 20, type = 16;
    const u32 infoAt = header, typeAt = infoAt + info, nameAt = typeAt + type;
    const u32 creatorAt = nameAt + 4, targetAt = creatorAt + 4;
    PutU32(&t, header);
    PutU32(&t, creatorAt);
    PutU32(&t, (vertex ? 0xFFFE0000u : 0xFFFF0000u) | (major << 8) | minor);
    PutU32(&t, 1);
    PutU32(&t, infoAt);
    PutU32(&t, 0);
    PutU32(&t, targetAt);
    // Constant info: name, register set (float4), register index, count, reserved, type, default.
    PutU32(&t, nameAt);
    PutU16(&t, 2);
    PutU16(&t, 0);
    PutU16(&t, registers);
    PutU16(&t, 0);
    PutU32(&t, typeAt);
    PutU32(&t, 0);
    // Type info: vector of float, one row, four columns, `registers` elements.
    PutU16(&t, 1);
    PutU16(&t, 3);
    PutU16(&t, 1);
    PutU16(&t, 4);
    PutU16(&t, registers);
    PutU16(&t, 0);
    PutU32(&t, 0);
    for (const char* s : {"c\0\0\0", "thv\0", vertex ? "vs\0\0" : "ps\0\0"})
        for (int i = 0; i < 4; i++)
            t.push_back(u8(s[i]));
    std::vector<u32> words;
    words.push_back(0);  // comment token, set below
    words.push_back(MAKEFOURCC('C', 'T', 'A', 'B'));
    for (size_t i = 0; i < t.size(); i += 4)
        words.push_back(u32(t[i]) | u32(t[i + 1]) << 8 | u32(t[i + 2]) << 16 | u32(t[i + 3]) << 24);
    words[0] = OP_COMMENT | u32(words.size() - 1) << 16;
    return words;
}

bool Fail(std::string* error, const char* text) {
    if (error)
        *error = text;
    return false;
}

}  // namespace

u32 MeasureTokens(const u32* tokens, u32 maxBytes) {
    if (!tokens)
        return 0;
    const u32 count = maxBytes / 4;
    for (u32 i = 1; i < count; i++) {
        const u32 t = tokens[i];
        if ((t & 0xFFFF) == OP_COMMENT && !(t & PARAM_BIT)) {
            i += (t >> 16) & 0x7FFF;
            continue;
        }
        if (t == 0x0000FFFF)
            return (i + 1) * 4;
    }
    return 0;
}

bool Prepare(const void* data, u32 bytes, u32 vsConstants, Prepared* out, std::string* error) {
    *out = Prepared{};
    if (!data || bytes < 8 || bytes % 4 != 0 || bytes / 4 > MAX_TOKENS)
        return Fail(error, "shader blob size is not a whole number of tokens");
    const u8* p = static_cast<const u8*>(data);
    std::vector<u32> in(bytes / 4);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = u32(p[i * 4]) | u32(p[i * 4 + 1]) << 8 | u32(p[i * 4 + 2]) << 16 | u32(p[i * 4 + 3]) << 24;

    const u32 version = in[0];
    if ((version >> 16) == 0xFFFE)
        out->vertex = true;
    else if ((version >> 16) != 0xFFFF)
        return Fail(error, "not a shader version token");
    out->major = (version >> 8) & 0xFF;
    out->minor = version & 0xFF;
    Limits limits;
    if (!LimitsFor(out->vertex, out->major, out->minor, vsConstants, &limits))
        return Fail(error, "unsupported shader model");

    bool hasTable = false;
    bool ended = false;
    u32 instructions = 0;
    std::vector<u32> body;  // everything after the version token
    size_t i = 1;
    while (i < in.size()) {
        const u32 token = in[i];
        const u32 opcode = token & 0xFFFF;
        if (token == 0x0000FFFF) {
            body.push_back(token);
            ended = true;
            break;
        }
        if (token & PARAM_BIT)
            return Fail(error, "parameter token where an instruction was expected");
        if (opcode == OP_COMMENT) {
            const u32 len = (token >> 16) & 0x7FFF;
            if (len > in.size() - i - 1)
                return Fail(error, "comment runs past the end of the blob");
            if (len >= 1 && in[i + 1] == MAKEFOURCC('C', 'T', 'A', 'B'))
                hasTable = true;
            body.insert(body.end(), in.begin() + i, in.begin() + i + 1 + len);
            i += 1 + len;
            continue;
        }
        size_t len;
        if (out->major >= 2) {
            len = (token >> 24) & 0xF;
        } else if (opcode == OP_DEF) {
            len = 5;
        } else {
            len = 0;
            while (i + 1 + len < in.size() && (in[i + 1 + len] & PARAM_BIT))
                len++;
        }
        if (len > in.size() - i - 1)
            return Fail(error, "instruction runs past the end of the blob");
        if (opcode != OP_PHASE && opcode > 100 && opcode != OP_COMMENT)
            return Fail(error, "unknown opcode");
        if (opcode != OP_DCL && opcode != OP_DEF && opcode != OP_PHASE && opcode != 0)
            instructions++;
        // Register limits of the model, on every parameter that names a register (not the
        // literal values of DEF nor the usage token of DCL).
        const size_t first = (opcode == OP_DCL) ? 2 : 1;
        const size_t last = (opcode == OP_DEF) ? 1 : len;
        for (size_t k = first; k <= last; k++) {
            const u32 param = in[i + k];
            const u32 type = RegTypeOf(param), num = RegNumOf(param);
            if (type == REG_TEMP && num >= limits.temps)
                return Fail(error, "temporary register beyond the shader model's limit");
            if (type == REG_CONST && num >= limits.consts && !(param & RELATIVE_BIT))
                return Fail(error, "constant register beyond the shader model's limit");
        }
        size_t start = body.size();
        body.insert(body.end(), in.begin() + i, in.begin() + i + 1 + len);
        // vs_1_x loads the address register with mov; the GLSL of that is an invalid
        // float-to-int assignment, so it becomes mova (rounding to nearest, as specified).
        if (out->vertex && out->major == 1 && opcode == OP_MOV && len >= 1 &&
            RegTypeOf(in[i + 1]) == REG_ADDR) {
            body[start] = (body[start] & ~0xFFFFu) | OP_MOVA;
            out->addressLoadsRewritten++;
        }
        i += 1 + len;
    }
    if (!ended)
        return Fail(error, "no end token");
    if (instructions > limits.instructions)
        return Fail(error, "too many instructions for the shader model");

    out->tokens.push_back(version);
    if (out->vertex && !hasTable) {
        std::vector<u32> table = ConstantTableComment(true, out->major, out->minor, vsConstants);
        out->tokens.insert(out->tokens.end(), table.begin(), table.end());
        out->addedConstantTable = true;
    }
    out->tokens.insert(out->tokens.end(), body.begin(), body.end());
    return true;
}

bool Translate(const Prepared& prepared, Translated* out, std::string* error) {
    *out = Translated{};
    const MOJOSHADER_parseData* pd = MOJOSHADER_parse(
        MOJOSHADER_PROFILE_GLSL120, "main", reinterpret_cast<const unsigned char*>(prepared.tokens.data()),
        u32(prepared.tokens.size() * 4), nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
    if (!pd)
        return Fail(error, "out of memory");
    bool ok = pd->error_count == 0 && pd->output;
    if (!ok) {
        if (error)
            *error = pd->error_count ? (pd->errors[0].error ? pd->errors[0].error : "?") : "no output";
    } else {
        out->glsl.assign(pd->output, size_t(pd->output_len));
        for (int k = 0; k < pd->attribute_count; k++)
            out->attributes.push_back({u32(pd->attributes[k].usage), u32(pd->attributes[k].index),
                                       pd->attributes[k].name ? pd->attributes[k].name : ""});
        for (int k = 0; k < pd->sampler_count; k++) {
            out->samplers.push_back(u32(pd->samplers[k].index));
            out->samplerTypes.push_back(u32(pd->samplers[k].type));
        }
        for (int k = 0; k < pd->output_count; k++)
            if (pd->outputs[k].usage == MOJOSHADER_USAGE_FOG)
                out->writesFog = true;
        for (int k = 0; k < pd->uniform_count; k++) {
            const MOJOSHADER_uniform& u = pd->uniforms[k];
            if (u.type != MOJOSHADER_UNIFORM_FLOAT || u.constant)
                continue;
            const u32 count = u.array_count > 0 ? u32(u.array_count) : 1;
            out->floatRuns.push_back({u32(u.index), count});
            out->floatConstants += count;
        }
    }
    MOJOSHADER_freeParseData(pd);
    return ok;
}

}  // namespace D3d9Shader

bool D3d9AssembleShader(const std::string& text, std::vector<u32>* tokens, std::string* error) {
    tokens->clear();
    const MOJOSHADER_parseData* pd =
        MOJOSHADER_assemble(nullptr, text.data(), u32(text.size()), nullptr, 0, nullptr, 0, nullptr, 0,
                            nullptr, nullptr, nullptr, nullptr, nullptr);
    bool ok = pd && pd->error_count == 0 && pd->output && pd->output_len % 4 == 0;
    if (ok) {
        tokens->resize(size_t(pd->output_len) / 4);
        std::memcpy(tokens->data(), pd->output, size_t(pd->output_len));
    } else if (error) {
        char line[32] = "";
        if (pd && pd->error_count)
            std::snprintf(line, sizeof line, "line %d: ", pd->errors[0].error_position);
        *error = std::string(line) +
                 (pd && pd->error_count && pd->errors[0].error ? pd->errors[0].error : "assembly failed");
    }
    MOJOSHADER_freeParseData(pd);
    return ok;
}

bool D3d9DisassembleShader(const void* tokens, u32 bytes, std::string* text, std::string* error) {
    text->clear();
    if (!tokens || bytes < 8 || bytes % 4)
        return D3d9Shader::Fail(error, "shader blob size is not a whole number of tokens");
    const MOJOSHADER_parseData* pd =
        MOJOSHADER_parse(MOJOSHADER_PROFILE_D3D, "main", static_cast<const unsigned char*>(tokens), bytes,
                         nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
    bool ok = pd && pd->error_count == 0 && pd->output;
    if (ok)
        text->assign(pd->output, size_t(pd->output_len));
    else if (error)
        *error = pd && pd->error_count && pd->errors[0].error ? pd->errors[0].error : "disassembly failed";
    MOJOSHADER_freeParseData(pd);
    return ok;
}
