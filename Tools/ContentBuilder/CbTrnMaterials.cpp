/*
 * Assembles the terrain's shader texts and packs them for embedding in the program as byte arrays.
 * CbTrnBuildMaterials first emits four programs as bare tokens, then eight material files, which
 * File builds from a vertex and a pixel program with their samplers, passes and header.
 * CbTrnWriteMaterialSource turns that list into C++ source. Register numbers tie the parts
 * together: the program texts, the constant words in File and the name table in the generated
 * source must agree. The order of the entries matters too, as the arrays are looked up by number.
 */
#include "Tools/ContentBuilder/CbTrnMaterials.h"

#include "Base/Rtl/Types.h"
#include "Tools/ContentBuilder/CbMaterial.h"

namespace {

// ---- Programs -------------------------------------------------------------------------------
// Registers: c0-c3 the world-view-projection rows, c15 "lightDiffusePlusAmbient", c16
// "lightAmbient" (the rest of the table is the shiny kinds').

#define TRN_VS_PLACE                                                                               \
    "dp4 oPos.x, v0, c0\n"                                                                         \
    "dp4 oPos.y, v0, c1\n"                                                                         \
    "dp4 oPos.z, v0, c2\n"                                                                         \
    "dp4 oPos.w, v0, c3\n"

// The per-cell mesh: three atlas sets and the light map's.
#define TRN_VS_HIGH                                                                                \
    "vs_1_1\n"                                                                                     \
    "dcl_position v0\n"                                                                            \
    "dcl_texcoord0 v1\n"                                                                           \
    "dcl_texcoord1 v2\n"                                                                           \
    "dcl_texcoord2 v3\n"                                                                           \
    "dcl_texcoord3 v4\n" TRN_VS_PLACE                                                              \
    "mov oT0, v1\n"                                                                                \
    "mov oT1, v2\n"                                                                                \
    "mov oT2, v3\n"                                                                                \
    "mov oT3, v4\n"                                                                                \
    "mov oD1, c16\n"

// The grid mesh: one set for the colour texture and the light map.
#define TRN_VS_LOW                                                                                 \
    "vs_1_1\n"                                                                                     \
    "dcl_position v0\n"                                                                            \
    "dcl_texcoord0 v1\n" TRN_VS_PLACE                                                              \
    "mov oT0, v1\n"                                                                                \
    "mov oT1, v1\n"                                                                                \
    "mov oD1, c16\n"

// v0 carries diffuse plus ambient and v1 the ambient alone, the two ends between which the basic
// pixel programs blend.
const char* VS_HIGH = TRN_VS_HIGH "mov oD0, c15\n";
const char* VS_LOW = TRN_VS_LOW "mov oD0, c15\n";
// The files' first colour is the diffuse part alone.
const char* VS_HIGH_FILE = TRN_VS_HIGH "add oD0, c15, -c16\n";
// Subtracting c16 leaves the diffuse light, since the file programs add the ambient back after
// darkening. Pairing these with a basic pixel program, or the plain ones with a file program,
// would count the ambient wrongly.
const char* VS_LOW_FILE = TRN_VS_LOW "add oD0, c15, -c16\n";

// Lays t1 over t0 and t2 over that, each by its own alpha. Version 1.1 allows four textures, so
// three layers and the light map in t3 use them up, and it wants the tex lines before any
// arithmetic.
#define TRN_PS_TILES                                                                               \
    "tex t0\n"                                                                                     \
    "tex t1\n"                                                                                     \
    "tex t2\n"                                                                                     \
    "tex t3\n"                                                                                     \
    "lrp r0, t1.a, t1, t0\n"                                                                       \
    "lrp r0, t2.a, t2, r0\n"

// The light map's alpha (the darkness) moves each texel from v0 C toward v1 C.
const char* PS_BASIC_HIGH =
    "ps_1_1\n" TRN_PS_TILES
    "mul r1, r0, v0\n"
    "mul r0, r0, v1\n"
    "lrp r0, t3.a, r0, r1\n";
// With darkness a this gives C (a v1 + (1 - a) v0). For a = 0.25, diffuse 0.6 and ambient 0.3 the
// light is 0.075 + 0.675 = 0.75; the file programs reach the same 0.75 as 0.75 x 0.6 + 0.3, as
// long as nothing saturates.
const char* PS_BASIC_LOW =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mul r1, t0, v0\n"
    "mul r0, t0, v1\n"
    "lrp r0, t1.a, r0, r1\n";
// The files: C saturate((1 - Lm.a) v0 + v1), and the alternative 2 C ((1 - Lm.a) v0 + v1).
const char* PS_FILE_HIGH =
    "ps_1_1\n" TRN_PS_TILES
    "mad_sat r1, 1-t3.a, v0, v1\n"
    "mul r0, r0, r1\n";
// The sum is not saturated before the doubling. With light 0.6 and colour 0.5 the result is 0.6,
// against 0.3 from the plain program.
const char* PS_FILE_HIGH_ALT =
    "ps_1_1\n" TRN_PS_TILES
    "mad r1, 1-t3.a, v0, v1\n"
    "mul_x2 r0, r0, r1\n";
const char* PS_FILE_LOW =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mad_sat r1, 1-t1.a, v0, v1\n"
    "mul r0, t0, r1\n";
// The same doubling for the grid mesh, whose light map sits in t1 because there is a single colour
// texture.
const char* PS_FILE_LOW_ALT =
    "ps_1_1\n"
    "tex t0\n"
    "tex t1\n"
    "mad r1, 1-t1.a, v0, v1\n"
    "mul_x2 r0, t0, r1\n";
// The alpha of 0.5 matters as much as the grey: the second pass blends by source alpha, so a pixel
// of 0.9 becomes 0.25 + 0.45 = 0.7.
const char* PS_GREY =
    "ps_1_1\n"
    "def c0, 0.5, 0.5, 0.5, 0.5\n"
    "mov r0, c0\n";

// ---- Files ----------------------------------------------------------------------------------

constexpr u32 ONE_REGISTER = 1u << 16;
// Major version in the high byte, minor in the low one, as Direct3D writes shader versions.
constexpr u16 VERSION_1_1 = 0x101;
// These are Direct3D 9's own numbers for render states, blend factors, sampler states and filters.
// File uses the state numbers as bit positions in masks and the others as stored values.
constexpr u32 RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHABLENDENABLE = 27;
constexpr u32 BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
constexpr u32 SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7, FILTER_LINEAR = 2;

// On failure `error` holds the assembler's message and the constants are not attached.
bool Assemble(const char* text, std::vector<CbShaderConstant> constants, CbShader* shader, std::string* error) {
    if (!CbMaterialAssemble(text, shader, error))
        return false;
    shader->constants = std::move(constants);
    return true;
}

// Copies the tokens in the machine's own byte order, four bytes each. The constants are not part
// of the result.
std::string Tokens(const CbShader& s) {
    return std::string(reinterpret_cast<const char*>(s.tokens.data()), s.tokens.size() * 4);
}

// A file of one technique: the basic pass of the pixel program over the vertex program, and
// with `grey` a second pass laying half grey over it.
bool File(const char* vertex, const char* pixel, u32 textures, bool grey, std::string* bytes, std::string* error) {
    // The low half of a word is the register and the high half a count of one: 15 becomes 0x1000F.
    // The registers must be those the vertex text reads, c0 to c3, c15 and c16.
    const std::vector<CbShaderConstant> vertexConstants = {
        {"grWorldViewProjT0", 0 | ONE_REGISTER}, {"grWorldViewProjT1", 1 | ONE_REGISTER},
        {"grWorldViewProjT2", 2 | ONE_REGISTER}, {"grWorldViewProjT3", 3 | ONE_REGISTER},
        {"lightDiffusePlusAmbient", 15 | ONE_REGISTER}, {"lightAmbient", 16 | ONE_REGISTER}};
    CbShaderData data;
    for (u32 t = 0; t < textures; ++t) {
        CbSampler sampler;
        sampler.word = t;
        // One bit per sampler state, here 5, 6 and 7, so the mask is 0xE0. `values` needs one
        // entry for each bit set.
        sampler.mask = 1u << SAMP_MAGFILTER | 1u << SAMP_MINFILTER | 1u << SAMP_MIPFILTER;
        sampler.values = {FILTER_LINEAR, FILTER_LINEAR, FILTER_LINEAR};
        data.samplers.push_back(sampler);
    }
    CbShader vs, ps, greyPs;
    if (!Assemble(vertex, vertexConstants, &vs, error) || !Assemble(pixel, {}, &ps, error) ||
        (grey && !Assemble(PS_GREY, {}, &greyPs, error)))
        return false;
    // The passes refer to shaders by their place here: 0 pixel, 1 vertex, 2 grey. Changing this
    // order means changing the numbers below.
    data.shaders = {ps, vs};
    if (grey)
        data.shaders.push_back(greyPs);
    CbTechnique tech;
    tech.name = "high";
    tech.minCaps[0] = tech.minCaps[1] = VERSION_1_1;
    CbPass pass;
    // One state is set, with the value 0: the basic pass draws with blending off, so alpha left
    // over from the layers does not show.
    pass.stateMasks[0] = 1u << RS_ALPHABLENDENABLE;
    pass.stateValues = {0};
    for (u32 t = 0; t < textures; ++t)
        pass.samplers.push_back(t);
    pass.pixelShader = 0;
    pass.secondShader = 1;
    tech.passes.push_back(pass);
    if (grey) {
        CbPass over;
        over.stateMasks[0] = 1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE;
        // One value for each bit of the mask, lowest state number first: source blend (19),
        // destination blend (20), then blending on (27).
        over.stateValues = {BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1};
        over.pixelShader = 2;
        // The same vertex program places the second pass exactly over the first. It needs no
        // samplers, as the grey program reads no texture.
        over.secondShader = 1;
        tech.passes.push_back(over);
    }
    data.techniques.push_back(tech);
    CbMaterialHeader header;
    header.texArrayRange = 0;
    header.textureCount = (u8)textures;
    header.texTransformRange = 0;
    header.sortCode = 1;
    header.levelMasks[0] = header.levelMasks[1] = 0;
    // One bit per texture: four textures give 15, two give 3.
    header.levelMasks[2] = header.levelMasks[3] = (1u << textures) - 1;
    *bytes = CbMaterialFile({CbMaterialHeaderChunk(header), CbMaterialShaderChunk(data)});
    return true;
}

}  // namespace

// On failure `out` keeps the entries made before the bad one, so callers must go by the return
// value.
bool CbTrnBuildMaterials(std::vector<CbTrnMaterial>* out, std::string* error) {
    out->clear();
    for (const auto& [name, text] : {std::pair{"s_psBasicHigh", PS_BASIC_HIGH}, std::pair{"s_psBasicLow", PS_BASIC_LOW},
                                     std::pair{"s_vsHigh", VS_HIGH}, std::pair{"s_vsLow", VS_LOW}}) {
        // No constant names are passed, because just the tokens are kept for these four.
        CbShader s;
        if (!Assemble(text, {}, &s, error)) {
            *error = std::string(name) + ": " + *error;
            return false;
        }
        out->push_back({name, Tokens(s)});
    }
    // `textures` must equal the number of tex lines in the pixel program, four for the per-cell
    // mesh and two for the grid mesh, since samplers and header masks are made from it. New rows
    // shift the numbers of those after them.
    const struct {
        const char* name;
        const char* vertex;
        const char* pixel;
        u32 textures;
        bool grey;
    } files[] = {
        {"s_fileHigh", VS_HIGH_FILE, PS_FILE_HIGH, 4, false},
        {"s_fileHighAlt", VS_HIGH_FILE, PS_FILE_HIGH_ALT, 4, false},
        {"s_fileLow", VS_LOW_FILE, PS_FILE_LOW, 2, false},
        {"s_fileLowAlt", VS_LOW_FILE, PS_FILE_LOW_ALT, 2, false},
        {"s_fileHighGrey", VS_HIGH_FILE, PS_FILE_HIGH, 4, true},
        {"s_fileHighGreyAlt", VS_HIGH_FILE, PS_FILE_HIGH_ALT, 4, true},
        {"s_fileLowGrey", VS_LOW_FILE, PS_FILE_LOW, 2, true},
        {"s_fileLowGreyAlt", VS_LOW_FILE, PS_FILE_LOW_ALT, 2, true},
    };
    for (const auto& f : files) {
        CbTrnMaterial m{f.name, {}};
        // The name goes in front of the assembler's message, which by itself would not tell which
        // entry failed.
        if (!File(f.vertex, f.pixel, f.textures, f.grey, &m.bytes, error)) {
            *error = std::string(f.name) + ": " + *error;
            return false;
        }
        out->push_back(std::move(m));
    }
    return true;
}

std::string CbTrnWriteMaterialSource(const std::vector<CbTrnMaterial>& materials) {
    std::vector<std::pair<std::string, std::string>> arrays;
    // Keeps the order of the list, on which the lookup by number depends.
    for (const CbTrnMaterial& m : materials)
        arrays.push_back({m.name, m.bytes});
    // In the table of constant names a name's place is its register: lightDiffusePlusAmbient
    // stands at 15 and lightAmbient at 16, matching c15 and c16 above. Inserting a name in the
    // middle would move the later ones off their registers.
    return CbByteTableSourceText(
        {"// Written by thv-content terrain-materials (Tools/ContentBuilder/CbTrnMaterials.cpp) from the\n"
         "// programs' text; run it again after changing them. A test checks that this file is current.\n",
         "Engine/Map/Terrain/TrnMaterialData.h", "TrnMaterialData", "s_data", "TRN_MATDATA_COUNT",
         "TrnGetMaterialData",
         "const char* const TRN_PROGRAM_CONSTANTS[TRN_PROGRAM_CONSTANT_COUNT] = {\n"
         "    \"grWorldViewProjT0\", \"grWorldViewProjT1\", \"grWorldViewProjT2\", \"grWorldViewProjT3\", \"grWorldT0\",\n"
         "    \"grWorldT1\", \"grWorldT2\", \"trnShinyHeight\", \"trnShinyStep\", \"grZhot\", \"trnShinyStrength\",\n"
         "    \"grCamera\", \"trnShinyScale\", \"trnConst0\", \"trnNScale\", \"lightDiffusePlusAmbient\", \"lightAmbient\",\n"
         "};\n"
         "\n"},
        arrays);
}
