/*
 * Turns a handful of ps_1_1 programs into bytes, and those bytes into C++ source text. MbBuild
 * assembles the glow program to bare tokens and hands each row of its table to Build, which wraps
 * the row's program in a material file with samplers, one pass and a header. MbWriteSource then
 * prints the filled MbBuiltins as arrays through AppendArray, so it needs a successful MbBuild
 * first. A file's place in MbBuild's table becomes its array number in the written source.
 */
#include "Tools/ModelBuiltins/MbBuiltins.h"

#include <cstdio>

#include "Base/Rtl/Types.h"
#include "Tools/ContentBuilder/CbMaterial.h"

namespace {

// ---- Programs -------------------------------------------------------------------------------
// Texture 0 is the base layer, texture 1 the second layer (texture set on: blended over the
// base by its alpha), texture 2 a third layer blended by its alpha. c0 is grModelColor.

const char* PS_TWO_SET0 =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r0, t0, t1\n";

// lrp weighs t1 by its own alpha and gives t0 the rest: alpha 0.25 makes a quarter of t1 and three
// quarters of t0.
const char* PS_TWO_SET1 =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "lrp r0, t1.a, t1, t0\n";

// The multiply by c0 covers alpha too, so the model colour's alpha takes part in the source-alpha
// blend that Build sets for colored files.
const char* PS_COLORED_SET0 =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r1, t0, t1\n"
    "mul r0, r1, c0\n";

const char* PS_COLORED_SET1 =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "lrp r1, t1.a, t1, t0\n"
    "mul r0, r1, c0\n";

// The third layer is laid over the product of the first two, and c0 comes last so that it tints
// all three.
const char* PS_THREE_COLORED =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "tex t2\n"
    "mul r1, t0, t1\n"
    "lrp r1, t2.a, t2, r1\n"
    "mul r0, r1, c0\n";

// The glow: the base layer tinted by mdlGlowColor (c4) plus the glow layer scaled by
// mdlGlowAnim (c3). The other constants belong to the glow effects' vertex stage.
const char* PS_GLOW =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r0, t0, c4\n"
    "mad r0, t1, c3, r0\n";

// A name's position is its register number: mdlGlowAnim at index 3 and mdlGlowColor at index 4
// match c3 and c4 in PS_GLOW, so the order must be kept.
const std::vector<std::string> GLOW_CONSTANTS = {
    "grConstColor",  "mdlGlowExtrude", "grCamera",      "mdlGlowAnim",   "mdlGlowColor", "grZhot",
    "grViewProjT0",  "grViewProjT1",   "grViewProjT2",  "grViewProjT3",  "grOne",        "grHalf"};

// The count in the upper half of a constant's register word; the register's number is in the lower
// half, so c0 alone gives 0x10000.
constexpr u32 ONE_REGISTER = 1u << 16;
constexpr u16 VERSION_1_1 = 0x101;
constexpr u32 RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHABLENDENABLE = 27;
constexpr u32 BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
constexpr u32 SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7;
constexpr u32 ADDRESS_WRAP = 1, FILTER_LINEAR = 2;

struct FileDef {
    const char* pixel;
    u32 textures;
    bool colored;  // reads grModelColor and blends
};

bool Build(const FileDef& def, std::string* bytes, std::string* error) {
    CbShaderData data;
    for (u32 t = 0; t < def.textures; ++t) {
        CbSampler sampler;
        sampler.word = t;
        // The values pair with the mask's set bits from the lowest up: bits 1, 2, 5, 6 and 7
        // (0xE6) take wrap, wrap and three linear filters.
        sampler.mask = 1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV | 1u << SAMP_MAGFILTER | 1u << SAMP_MINFILTER |
                       1u << SAMP_MIPFILTER;
        sampler.values = {ADDRESS_WRAP, ADDRESS_WRAP, FILTER_LINEAR, FILTER_LINEAR, FILTER_LINEAR};
        data.samplers.push_back(sampler);
    }
    CbShader pixel;
    if (!CbMaterialAssemble(def.pixel, &pixel, error))
        return false;
    // The program's text knows only c0, so the name that belongs to the register is added here.
    if (def.colored)
        pixel.constants.push_back({"grModelColor", 0 | ONE_REGISTER});
    data.shaders = {pixel};
    CbTechnique tech;
    tech.name = "high";
    tech.minCaps[0] = VERSION_1_1;
    CbPass pass;
    // Opaque files set the blend switch to 0 outright, since a device's render states persist from
    // one draw to the next.
    pass.stateMasks[0] = 1u << RS_ALPHABLENDENABLE;
    pass.stateValues = {0};
    if (def.colored) {
        pass.stateMasks[0] |= 1u << RS_SRCBLEND | 1u << RS_DESTBLEND;
        // Replaces the whole list, because values go by rising state number: 19 takes 5, 20 takes
        // 6, 27 takes 1. The switch's value therefore moves from first to last.
        pass.stateValues = {BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1};
    }
    for (u32 t = 0; t < def.textures; ++t)
        pass.samplers.push_back(t);
    // An index into data.shaders, which holds just this one program.
    pass.pixelShader = 0;
    tech.passes.push_back(pass);
    data.techniques.push_back(tech);

    // Sort code 1 (sort order 2) for the opaque files, 8 for the blended ones.
    CbMaterialHeader header;
    header.texArrayRange = 0;
    header.textureCount = (u8)def.textures;
    header.texTransformRange = 0;
    header.sortCode = def.colored ? 8 : 1;
    // One bit per texture: two textures give 3, three give 7.
    const u32 levels = (1u << def.textures) - 1;
    header.levelMasks[0] = header.levelMasks[1] = 0;
    header.levelMasks[2] = header.levelMasks[3] = levels;
    *bytes = CbMaterialFile({CbMaterialHeaderChunk(header), CbMaterialShaderChunk(data)});
    return true;
}

void AppendArray(std::string* s, const std::string& name, const std::string& bytes) {
    *s += "\nconst u8 " + name + "[" + std::to_string(bytes.size()) + "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[8];
        // Without the cast to u8 a signed char of 0x80 would widen to 0xffffff80 and be cut short
        // by the buffer.
        std::snprintf(hex, sizeof hex, "0x%02x,", (unsigned)(u8)bytes[i]);
        *s += (i % 16 == 0 ? "\n    " : " ");
        *s += hex;
    }
    *s += "\n};\n";
}

}  // namespace

bool MbBuild(MbBuiltins* out, std::string* error) {
    CbShader glow;
    if (!CbMaterialAssemble(PS_GLOW, &glow, error)) {
        *error = "glow: " + *error;
        return false;
    }
    // The glow gets no material file around it; its tokens are copied as they lie in memory, four
    // bytes each.
    out->glow.assign(reinterpret_cast<const char*>(glow.tokens.data()), glow.tokens.size() * 4);
    out->glowConstants = GLOW_CONSTANTS;
    // The order is part of the result: it decides which file ModelBuiltinAmat returns for a
    // number, so a new row must not shift the others.
    const FileDef defs[] = {
        {PS_TWO_SET0, 2, false},     {PS_TWO_SET1, 2, false},     {PS_COLORED_SET0, 2, true},
        {PS_COLORED_SET1, 2, true},  {PS_THREE_COLORED, 3, true},
    };
    out->files.clear();
    for (const FileDef& def : defs) {
        std::string bytes;
        // On failure out already holds the glow and the files built so far, so its content counts
        // only after true.
        if (!Build(def, &bytes, error))
            return false;
        out->files.push_back(bytes);
    }
    return true;
}

// The text depends on b alone, so equal built-ins give equal text and a written file can be
// compared with a fresh one.
std::string MbWriteSource(const MbBuiltins& b) {
    std::string s =
        "// Written by thv-model-builtins (Tools/ModelBuiltins) from the programs' text; run it again\n"
        "// after changing them. A test checks that this file is current.\n"
        "#include \"Engine/Model/MdlBuiltin.h\"\n"
        "\n"
        "#include \"Base/Rtl/Assert.h\"\n"
        "\n"
        "namespace {\n";
    AppendArray(&s, "s_glow", b.glow);
    s += "\nconst char* const s_glowConstants[" + std::to_string(b.glowConstants.size()) + "] = {";
    for (size_t i = 0; i < b.glowConstants.size(); ++i)
        s += std::string(i ? ", " : "") + "\"" + b.glowConstants[i] + "\"";
    s += "};\n";
    // These arrays must come before s_files in the text, whose rows take their sizeof.
    for (size_t i = 0; i < b.files.size(); ++i)
        AppendArray(&s, "s_file" + std::to_string(i), b.files[i]);
    s += "\nconst ModelBuiltinFile s_files[MODEL_BUILTIN_AMATS] = {\n";
    for (size_t i = 0; i < b.files.size(); ++i)
        s += "    {sizeof s_file" + std::to_string(i) + ", s_file" + std::to_string(i) + "},\n";
    s += "};\n"
         "\n"
         "const ModelBuiltinProgram s_glowProgram = {sizeof s_glow, s_glow, " +
         std::to_string(b.glowConstants.size()) +
         ", s_glowConstants};\n"
         "\n"
         "}  // namespace\n"
         "\n"
         "const ModelBuiltinProgram& ModelBuiltinGlowProgram() {\n"
         "    return s_glowProgram;\n"
         "}\n"
         "\n"
         "const ModelBuiltinFile& ModelBuiltinAmat(u32 which) {\n"
         "    ASSERT(which < MODEL_BUILTIN_AMATS);\n"
         "    return s_files[which];\n"
         "}\n";
    return s;
}
