// Shader token checking, the translation pre-pass, and MojoShader translation.
#include "Platform/D3d9/D3d9Shader.h"

#include <mojoshader.h>

#include <cstdio>
#include <cstring>

#include "Platform/D3d9/D3d9.h"

namespace D3d9Shader {
namespace {

// Checks Direct3D 9 shader token blobs, rewrites the constructs that the GLSL translation cannot
// take, and passes programs to MojoShader for translation, assembly or disassembly. Prepare walks
// a blob once, refusing bad lengths, opcodes and registers, and leaves a readied program in
// Prepared; Translate works from that program, so Prepare has to succeed first. A ps_1_4 program
// also goes through Ps14ToPs20, whose indexing relies on the lengths that Prepare has already
// checked. Disassembly uses Prepare as a check alone and parses the caller's own tokens. No state
// is kept between calls.
constexpr u32 PARAM_BIT = 0x80000000u;
// A constant operand with this bit is indexed through an address register at run time. Its number
// is only a base, so Prepare does not hold it to the constant limit.
constexpr u32 RELATIVE_BIT = 1u << 13;
// 1048576 tokens, or 4 MiB, which bounds the copies Prepare makes of a blob.
constexpr u32 MAX_TOKENS = 1u << 20;

// The register type is split: bits 28 to 30 give its low three bits, bits 11 and 12 its high two.
// The sampler token 0xA00F0800 gives 2 from the first group and 8 from the second, together 10,
// which is REG_SAMPLER.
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

// Doubles as the list of accepted shader models: a version without a row here makes Prepare refuse
// the blob, and `out` is then left unset. For vertex programs the constant limit is the caller's
// `vsConstants`, not a fixed number.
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

// Writes the low byte first whatever the host's byte order, because the table is little-endian.
// Bits above the sixteenth are dropped.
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
    // Offsets count from the start of the table, just after the CTAB tag: info at 28, type at 48,
    // name at 64, creator at 68, target at 72, 76 bytes in all. They hold only while the pushes
    // below keep this order and these sizes.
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
    // The count is stored in 16 bits, here and as the element count below, so `registers` has to
    // stay under 65536.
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
    // Each string fills exactly four bytes, padding included. That matches the steps from nameAt
    // to targetAt and keeps the table a whole number of words for the packing loop.
    for (const char* s : {"c\0\0\0", "thv\0", vertex ? "vs\0\0" : "ps\0\0"})
        for (int i = 0; i < 4; i++)
            t.push_back(u8(s[i]));
    std::vector<u32> words;
    words.push_back(0);  // comment token, set below
    words.push_back(MAKEFOURCC('C', 'T', 'A', 'B'));
    for (size_t i = 0; i < t.size(); i += 4)
        words.push_back(u32(t[i]) | u32(t[i + 1]) << 8 | u32(t[i + 2]) << 16 | u32(t[i + 3]) << 24);
    // The length field counts the words after the token itself: the tag and 19 table words make
    // 20, so the token is 0x0014FFFE.
    words[0] = OP_COMMENT | u32(words.size() - 1) << 16;
    return words;
}

constexpr u32 OP_TEXCRD = 64;
constexpr u32 OP_TEXLD = 66;

// ps_1_4 reads textures and coordinates with texld and texcrd, which MojoShader's GLSL output
// lacks; the same program is written as ps_2_0: inputs and samplers declared, texcrd as mov,
// texld rN naming sampler N, the phase marker dropped and r0 written to oC0 at the end.
std::vector<u32> Ps14ToPs20(const std::vector<u32>& body) {
    // Instructions collect in `code` while the masks gather the registers they use. The
    // declarations must stand ahead of the instructions but are known only after the whole walk,
    // so the two are joined at the end.
    std::vector<u32> code;
    u32 textures = 0, colours = 0, samplers = 0;
    bool scaled = false;
    size_t i = 0;
    while (i < body.size()) {
        const u32 token = body[i];
        const u32 opcode = token & 0xFFFF;
        // The end token is not copied, since the mov to oC0 still has to follow the program; a new
        // one is written after that mov.
        if (token == 0x0000FFFF)
            break;
        if (opcode == OP_COMMENT) {
            const u32 len = (token >> 16) & 0x7FFF;
            code.insert(code.end(), body.begin() + i, body.begin() + i + 1 + len);
            i += 1 + len;
            continue;
        }
        // Counts parameters as Prepare does for model 1, so both walks step over the same tokens.
        size_t len = 0;
        if (opcode == OP_DEF)
            len = 5;
        else
            while (i + 1 + len < body.size() && (body[i + 1 + len] & PARAM_BIT))
                len++;
        const u32* params = &body[i + 1];
        // DEF is left out because the words after its register are float literals that could look
        // like register tokens. A register of type REG_ADDR counts as a texture coordinate only
        // where it is a source, hence k > 0.
        for (size_t k = (opcode == OP_DEF ? len : 0); k < len; k++) {
            const u32 type = RegTypeOf(params[k]), num = RegNumOf(params[k]);
            if (k > 0 && type == REG_ADDR && num < 8)
                textures |= 1u << num;
            if (type == REG_INPUT && num < 2)
                colours |= 1u << num;
        }
        const u32 mods = ~0x0F000000u;  // source modifier bits (the _dz and _dw divides) dropped
        // Source modifiers of ps_1_x that ps_2_0 lacks (bias, signed scale, complement, x2) are
        // computed into spare temporaries r6..r9 before the instruction.
        u32 lowered[8];
        // Index 1 is the first source operand. 99 lies past every index the loop reaches, so for
        // these four opcodes nothing is lowered.
        const u32 first =
            (opcode == OP_DEF || opcode == OP_PHASE || opcode == OP_TEXLD || opcode == OP_TEXCRD) ? 99 : 1;
        for (size_t k = 0; k < len && k < 8; k++) {
            lowered[k] = params[k];
            const u32 mod = (params[k] >> 24) & 15;
            // Modifier 0 is none and 1 is plain negation, which ps_2_0 has as well, so both pass
            // unchanged. Index 4 is the last one with a spare temporary.
            if (k < first || k > 4 || mod == 0 || mod == 1)
                continue;
            const u32 plain = params[k] & mods, neg = plain | 0x01000000u;
            // Operand k gets temporary 5 + k, from r6 for the first source to r9 for the fourth,
            // so the sources of one instruction do not share one. Prepare holds ps_1_4 to r0..r5,
            // which keeps these free. The operand's swizzle is applied when the temporary is
            // filled, so tmpSrc reads plain xyzw.
            const u32 tmp = 0x800F0000u | u32(5 + k), tmpSrc = 0x80E40000u | u32(5 + k);
            auto cst = [](u32 reg, u32 comp, bool negate) {
                // Multiplying by 0x55 repeats a two-bit component in all four swizzle slots:
                // component 2 gives 0xAA, or .zzzz. The constants read here are c29 = (-0.5, 0.5,
                // -1, 2) and c28.x = 1, defined at the end of the function.
                return 0xA0000000u | (comp * 0x55u) << 16 | reg | (negate ? 0x01000000u : 0);
            };
            switch (mod) {
                case 2:  // x - 0.5
                    code.insert(code.end(), {0x03000002u, tmp, plain, cst(29, 0, false)});
                    break;
                case 3:  // 0.5 - x
                    // A mad with c29.z = -1 and c29.y = 0.5: x = 0.2 gives -0.2 + 0.5 = 0.3.
                    code.insert(code.end(), {0x04000004u, tmp, plain, cst(29, 2, false), cst(29, 1, false)});
                    break;
                case 4:  // 2x - 1
                    code.insert(code.end(), {0x04000004u, tmp, plain, cst(29, 3, false), cst(29, 2, false)});
                    break;
                case 5:  // 1 - 2x
                    // A mad with c29.w negated and c28.x: x = 0.75 gives 0.75 * -2 + 1 = -0.5.
                    code.insert(code.end(), {0x04000004u, tmp, plain, cst(29, 3, true), cst(28, 0, false)});
                    break;
                case 6:  // 1 - x
                    code.insert(code.end(), {0x03000002u, tmp, neg, cst(28, 0, false)});
                    break;
                case 7:  // 2x
                    code.insert(code.end(), {0x03000002u, tmp, plain, plain});
                    break;
                case 8:  // -2x
                    code.insert(code.end(), {0x03000002u, tmp, neg, neg});
                    break;
                default:
                    lowered[k] = plain;
                    // This continues the for loop, not the switch, and so skips the line that
                    // would point the operand at a temporary nothing has filled.
                    continue;
            }
            lowered[k] = tmpSrc;
            // Asks for the definitions of c28..c31 below. Any new code that reads one of them has
            // to set this too, or the constant is left undefined.
            scaled = true;
        }
        // `lowered` holds eight entries, so a longer instruction keeps its own parameters.
        if (first == 1 && len <= 8)
            params = lowered;
        // The phase marker emits nothing, but control still reaches the step of `i` below.
        if (opcode == OP_PHASE) {
        } else if (opcode == OP_TEXLD && len == 2) {
            // In ps_1_4 the destination number also selects the sampler: texld r2, t0 becomes
            // texld r2, t0, s2, and the length in the token grows from two to three.
            const u32 n = RegNumOf(params[0]) & 15;
            samplers |= 1u << n;
            code.insert(code.end(), {0x03000000u | OP_TEXLD, params[0], params[1] & mods, 0xA0E40800u | n});
        } else if (opcode == OP_TEXCRD && len == 2) {
            code.insert(code.end(), {0x02000000u | OP_MOV, params[0], params[1] & mods});
        } else if (opcode != OP_DEF && len >= 1 && (params[0] & 0x0F000000u)) {
            // A result shift (_x2, _d2, ...), which ps_2_0 lacks: the result is scaled by a
            // constant afterwards, saturating after the scale as the shift did.
            const u32 shift = (params[0] >> 24) & 15, sat = params[0] & 0x00100000u;
            // Model 2 tokens carry their parameter count in bits 24 to 27. Model 1 tokens do not,
            // so it is written in here.
            code.push_back((token & 0x00FFFFFFu) | u32(len) << 24);
            // Clearing bits 20 to 27 takes both the shift and the saturate off the first
            // instruction. Order matters: for _d2 with saturate, 1.5 must become 0.75, while
            // clamping first would give 0.5.
            code.push_back(params[0] & ~0x0FF00000u);
            code.insert(code.end(), params + 1, params + len);
            // c31 = (2, 4, 8, 0.5), c30 = (0.25, 0.125, 0, 0)
            u32 reg = 31, comp = 0;
            // The shift is a signed four-bit exponent: 1, 2, 3 multiply by 2, 4, 8, and 15, 14, 13
            // stand for -1, -2, -3 and divide by the same. 13 takes the default branch, c30.y =
            // 0.125.
            switch (shift) {
                case 1:
                    comp = 0;
                    break;
                case 2:
                    comp = 1;
                    break;
                case 3:
                    comp = 2;
                    break;
                case 15:
                    comp = 3;
                    break;
                case 14:
                    reg = 30, comp = 0;
                    break;
                default:
                    reg = 30, comp = 1;
                    break;
            }
            // The mul reads back the register just written: 0x70001FFF keeps its type and number.
            // The write mask is carried over, so components that the instruction did not write
            // stay untouched.
            code.insert(code.end(),
                        {0x03000005u, (params[0] & ~0x0FF00000u) | sat,
                         0x80E40000u | (params[0] & 0x70001FFFu), 0xA0000000u | (comp * 0x55u) << 16 | reg});
            scaled = true;
        } else {
            code.push_back((token & 0x00FFFFFFu) | u32(len) << 24);
            code.insert(code.end(), params, params + len);
        }
        i += 1 + len;
    }
    std::vector<u32> out;
    for (u32 n = 0; n < 8; n++)
        if (textures & (1u << n))
            out.insert(out.end(), {0x02000000u | OP_DCL, 0x80000000u, 0xB00F0000u | n});
    for (u32 n = 0; n < 2; n++)
        if (colours & (1u << n))
            out.insert(out.end(), {0x02000000u | OP_DCL, 0x80000000u, 0x900F0000u | n});
    for (u32 n = 0; n < 16; n++)
        if (samplers & (1u << n))
            out.insert(out.end(), {0x02000000u | OP_DCL, 0x90000000u, 0xA00F0800u | n});
    auto bits = [](float f) {
        u32 v;
        std::memcpy(&v, &f, 4);
        return v;
    };
    // c28..c31 lie above the c0..c7 that Prepare lets a ps_1_4 program name directly and within
    // the 32 constants of ps_2_0, so they do not clash with the program's own definitions.
    if (scaled) {
        out.insert(out.end(), {0x05000000u | OP_DEF, 0xA00F001Fu, bits(2), bits(4), bits(8), bits(0.5f)});
        out.insert(out.end(), {0x05000000u | OP_DEF, 0xA00F001Eu, bits(0.25f), bits(0.125f), 0, 0});
        out.insert(out.end(),
                   {0x05000000u | OP_DEF, 0xA00F001Du, bits(-0.5f), bits(0.5f), bits(-1), bits(2)});
        out.insert(out.end(), {0x05000000u | OP_DEF, 0xA00F001Cu, bits(1), 0, 0, 0});
    }
    out.insert(out.end(), code.begin(), code.end());
    out.insert(out.end(), {0x02000000u | OP_MOV, 0x800F0800u, 0x80E40000u, 0x0000FFFFu});
    return out;
}

// Returns false so that a caller can refuse in one statement. A null `error` just drops the text.
bool Fail(std::string* error, const char* text) {
    if (error)
        *error = text;
    return false;
}

}  // namespace

// Starts at index 1, past the version token. With a version, a comment token of length 2, its two
// words and an end token, `i` goes from 1 to 3, the loop steps to 4, and the answer is 20 bytes.
u32 MeasureTokens(const u32* tokens, u32 maxBytes) {
    if (!tokens)
        return 0;
    const u32 count = maxBytes / 4;
    for (u32 i = 1; i < count; i++) {
        const u32 t = tokens[i];
        // Skipping the payload keeps a comment word equal to 0x0000FFFF from passing for the end.
        // The test of bit 31 keeps a parameter whose low half is 0xFFFE from passing for a
        // comment.
        if ((t & 0xFFFF) == OP_COMMENT && !(t & PARAM_BIT)) {
            i += (t >> 16) & 0x7FFF;
            continue;
        }
        if (t == 0x0000FFFF)
            return (i + 1) * 4;
    }
    return 0;
}

// Builds `body` during the walk and fills out->tokens only after the last check, so a refused blob
// leaves the tokens empty, though the version fields may already be set.
bool Prepare(const void* data, u32 bytes, u32 vsConstants, Prepared* out, std::string* error) {
    *out = Prepared{};
    // Eight bytes is the least that can hold a version token and an end token.
    if (!data || bytes < 8 || bytes % 4 != 0 || bytes / 4 > MAX_TOKENS)
        return Fail(error, "shader blob size is not a whole number of tokens");
    const u8* p = static_cast<const u8*>(data);
    std::vector<u32> in(bytes / 4);
    // Assembled byte by byte, so `data` needs no alignment and the host's byte order does not
    // matter.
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
            // `i` is below in.size() here, so the subtraction cannot wrap. The check must come
            // before the copy, which takes `len` words on trust.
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
            // Literals may have bit 31 clear, as 1.0f (0x3F800000) does, so counting parameter
            // bits would stop short; the length is fixed instead.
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
        // The register loop below depends on these lengths: it reads the second parameter of a DCL
        // and takes all but the first parameter of a DEF for literals.
        if ((opcode == OP_DEF && len != 5) || (opcode == OP_DCL && len != 2))
            return Fail(error, "declaration of the wrong length");
        // Declarations, constant definitions, the phase marker and nop (opcode 0) do not count
        // towards the instruction limit.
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
        // Taken before the insertion, so it indexes the copied opcode token, and `in` stays as
        // read. A mov token 0x00000001 becomes 0x0000002E; its upper half and its parameters are
        // kept.
        size_t start = body.size();
        body.insert(body.end(), in.begin() + i, in.begin() + i + 1 + len);
        // vs_1_x loads the address register with mov; the GLSL of that is an invalid
        // float-to-int assignment, so it becomes mova, which rounds to nearest as that mov does.
        if (out->vertex && out->major == 1 && opcode == OP_MOV && len >= 1 &&
            RegTypeOf(in[i + 1]) == REG_ADDR) {
            body[start] = (body[start] & ~0xFFFFu) | OP_MOVA;
            out->addressLoadsRewritten++;
        }
        i += 1 + len;
    }
    // The walk stops at the first end token, so words after it are ignored and do not reach the
    // result.
    if (!ended)
        return Fail(error, "no end token");
    if (instructions > limits.instructions)
        return Fail(error, "too many instructions for the shader model");

    if (!out->vertex && out->major == 1 && out->minor == 4) {
        // The converter answers everything but the version token, which is written here. `major`
        // and `minor` go on naming 1.4, the model that came in, while the tokens say 2.0.
        out->tokens.push_back(0xFFFF0200u);
        const std::vector<u32> converted = Ps14ToPs20(body);
        out->tokens.insert(out->tokens.end(), converted.begin(), converted.end());
        out->convertedPs14 = true;
        return true;
    }
    out->tokens.push_back(version);
    // The table goes between the version token and the first instruction. A program that brings
    // its own table keeps that one, which has already been copied into `body`.
    if (out->vertex && !hasTable) {
        std::vector<u32> table = ConstantTableComment(true, out->major, out->minor, vsConstants);
        out->tokens.insert(out->tokens.end(), table.begin(), table.end());
        out->addedConstantTable = true;
    }
    out->tokens.insert(out->tokens.end(), body.begin(), body.end());
    return true;
}

// MojoShader fills its enumerated fields from the tokens, so they may hold values outside the
// enumeration; read them as plain integers.
template <typename E>
u32 EnumValue(const E& field) {
    static_assert(sizeof(E) == sizeof(u32));
    u32 value;
    std::memcpy(&value, &field, sizeof(value));
    return value;
}

// MojoShader's parser counts the parameters of a shader model 1 instruction from its own
// table, not from the parameter bits that the structure check follows; on an opcode the model
// does not have the two disagree, and the parser can step over the end token and read on past
// the blob. It therefore parses a copy followed by end tokens, where any such walk stops.
static const MOJOSHADER_parseData* ParseGuarded(const char* profile, const void* tokens, u32 bytes) {
    // The guard lies beyond the `bytes` the parser is told of, in memory that `copy` owns. `bytes`
    // has to be a multiple of four, and both callers see to that.
    constexpr u32 GUARD_TOKENS = 64;
    std::vector<u32> copy(bytes / 4 + GUARD_TOKENS, 0x0000FFFFu);
    std::memcpy(copy.data(), tokens, bytes);
    return MOJOSHADER_parse(profile, "main", reinterpret_cast<const unsigned char*>(copy.data()), bytes, nullptr, 0,
                            nullptr, 0, nullptr, nullptr, nullptr);
}

bool Translate(const Prepared& prepared, Translated* out, std::string* error) {
    *out = Translated{};
    const MOJOSHADER_parseData* pd =
        ParseGuarded(MOJOSHADER_PROFILE_GLSL120, prepared.tokens.data(), u32(prepared.tokens.size() * 4));
    if (!pd)
        return Fail(error, "out of memory");
    // From here on there is a single way out, through the free at the end. Names, GLSL and error
    // text belong to `pd`, so they are copied out before it.
    bool ok = pd->error_count == 0 && pd->output;
    if (!ok) {
        if (error)
            *error = pd->error_count ? (pd->errors[0].error ? pd->errors[0].error : "?") : "no output";
    } else {
        out->glsl.assign(pd->output, size_t(pd->output_len));
        for (int k = 0; k < pd->attribute_count; k++)
            out->attributes.push_back({EnumValue(pd->attributes[k].usage), u32(pd->attributes[k].index),
                                       pd->attributes[k].name ? pd->attributes[k].name : ""});
        for (int k = 0; k < pd->sampler_count; k++) {
            out->samplers.push_back(u32(pd->samplers[k].index));
            out->samplerTypes.push_back(EnumValue(pd->samplers[k].type));
        }
        for (int k = 0; k < pd->output_count; k++)
            if (EnumValue(pd->outputs[k].usage) == MOJOSHADER_USAGE_FOG)
                out->writesFog = true;
        for (int k = 0; k < pd->uniform_count; k++) {
            const MOJOSHADER_uniform& u = pd->uniforms[k];
            // Integer and boolean uniforms and those marked constant take no place in the float
            // runs.
            if (EnumValue(u.type) != MOJOSHADER_UNIFORM_FLOAT || u.constant)
                continue;
            // An array_count of zero means a single register, counted as one. Runs {0, 4} and {10,
            // 1} make floatConstants 5, with c10 in packed element 4.
            const u32 count = u.array_count > 0 ? u32(u.array_count) : 1;
            out->floatRuns.push_back({u32(u.index), count});
            out->floatConstants += count;
        }
    }
    MOJOSHADER_freeParseData(pd);
    return ok;
}

}  // namespace D3d9Shader

// `tokens` is emptied first and filled only on success, so a failed assembly leaves no partial
// program. Output that is not a whole number of words counts as failure.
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
        // The longest int takes 11 characters, so the prefix needs at most 19 bytes with its
        // terminator.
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
    // Only a program whose structure checks out reaches the disassembler.
    D3d9Shader::Prepared checked;
    // 256 lets a vertex program name c0..c255 directly. `checked` is then dropped and the caller's
    // tokens are parsed, so the text shows the program before any rewriting: a vs_1_1 mov to a0
    // still reads as mov.
    if (!D3d9Shader::Prepare(tokens, bytes, 256, &checked, error))
        return false;
    const MOJOSHADER_parseData* pd = D3d9Shader::ParseGuarded(MOJOSHADER_PROFILE_D3D, tokens, bytes);
    bool ok = pd && pd->error_count == 0 && pd->output;
    if (ok)
        text->assign(pd->output, size_t(pd->output_len));
    else if (error)
        *error = pd && pd->error_count && pd->errors[0].error ? pd->errors[0].error : "disassembly failed";
    MOJOSHADER_freeParseData(pd);
    return ok;
}
