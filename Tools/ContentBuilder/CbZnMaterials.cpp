#include "Tools/ContentBuilder/CbZnMaterials.h"

#include "Base/Rtl/Types.h"
#include "Tools/ContentBuilder/CbMaterial.h"

namespace {

// ---- Programs -------------------------------------------------------------------------------
// Registers (the programmable material's table): c0 "grConstColor", c1 "lightAmbient", c2
// "lightDiffusePlusAmbient", c3 "znAfs" (sway amplitude, phase scale, 0, phase), c4 "znConst3"
// (1 / 2 pi, 0.25, ...), c5 "znConst1" (2 pi, -pi, 1, -0.5), c6 "znConst2" (the cosine's
// coefficients of theta^10 .. theta^4), c7 "grZhot" (.x 0, .z 1), c8-c11 the view-projection
// rows, c12-c14 the world-view rows, c15-c16 the light texture's transform rows.
// Inputs: v0 the position, v1 the atlas coordinates, v2.y the sway weight, v3.xy the sway's
// phase offset.

#define ZN_VS_STATIC_INPUTS                                                                        \
    "vs_1_1\n"                                                                                     \
    "dcl_position v0\n"                                                                            \
    "dcl_texcoord0 v1\n"

#define ZN_VS_SWAY_INPUTS                                                                          \
    ZN_VS_STATIC_INPUTS                                                                            \
    "dcl_texcoord1 v2\n"                                                                           \
    "dcl_texcoord2 v3\n"

// theta = 2 pi frac((0.2 t2 + phase) / 2 pi + 0.25) - pi; the offset 16 cos theta in x and y,
// cos theta by its polynomial in theta^2, weighed by the vertex's v2.y.
#define ZN_VS_SWAY                                                                                 \
    "mad r0.xy, v3.xy, c3.y, c3.w\n"                                                               \
    "mad r0.xy, r0.xy, c4.x, c4.y\n"                                                               \
    "frc r0.xy, r0.xy\n"                                                                           \
    "mad r0.xy, r0.xy, c5.x, c5.y\n"                                                               \
    "mul r1.xy, r0.xy, r0.xy\n"                                                                    \
    "mad r2.xy, r1.xy, c6.x, c6.y\n"                                                               \
    "mad r2.xy, r2.xy, r1.xy, c6.z\n"                                                              \
    "mad r2.xy, r2.xy, r1.xy, c6.w\n"                                                              \
    "mad r2.xy, r2.xy, r1.xy, c5.w\n"                                                              \
    "mad r2.xy, r2.xy, r1.xy, c5.z\n"                                                              \
    "mul r2.xy, r2.xy, c3.x\n"                                                                     \
    "mov r2.z, c7.x\n"                                                                             \
    "mad r3.xyz, v2.y, r2.xyz, v0.xyz\n"                                                           \
    "mov r3.w, c7.z\n"

#define ZN_VS_STILL "mov r3, v0\n"

// The placed position through the view-projection rows; the unswayed one to view space and
// through the light texture's rows; the atlas coordinates as they come.
#define ZN_VS_PLACE                                                                                \
    "dp4 oPos.x, r3, c8\n"                                                                         \
    "dp4 oPos.y, r3, c9\n"                                                                         \
    "dp4 oPos.z, r3, c10\n"                                                                        \
    "dp4 oPos.w, r3, c11\n"                                                                        \
    "dp4 r4.x, v0, c12\n"                                                                          \
    "dp4 r4.y, v0, c13\n"                                                                          \
    "dp4 r4.z, v0, c14\n"                                                                          \
    "mov r4.w, c7.z\n"                                                                             \
    "dp4 oT0.x, r4, c15\n"                                                                         \
    "dp4 oT0.y, r4, c16\n"                                                                         \
    "mov oT1, v1\n"

// The files have no "grZhot": its two components are the program's own.
#define ZN_VS_FILE_ZHOT "def c7, 0, 0, 1, 0\n"

const char* VS_SWAY = ZN_VS_SWAY_INPUTS ZN_VS_SWAY ZN_VS_PLACE;
const char* VS_FILE_STILL = ZN_VS_STATIC_INPUTS ZN_VS_FILE_ZHOT ZN_VS_STILL ZN_VS_PLACE;
const char* VS_FILE_SWAY = ZN_VS_SWAY_INPUTS ZN_VS_FILE_ZHOT ZN_VS_SWAY ZN_VS_PLACE;

// Stage 0 the light texture, whose alpha is the darkness; stage 1 the atlas. The cover's colour
// C = atlas x c0 moves from C "lightDiffusePlusAmbient" toward C "lightAmbient" with the
// darkness, as the terrain under it does.
#define ZN_PS_LIGHT                                                                                \
    "ps_1_1\n"                                                                                     \
    "tex t0\n"                                                                                     \
    "tex t1\n"                                                                                     \
    "mul r0, t1, c0\n"                                                                             \
    "mul r1, r0, c1\n"                                                                             \
    "mul r0, r0, c2\n"                                                                             \
    "lrp r0, t0.a, r1, r0\n"

const char* PS_LIGHT = ZN_PS_LIGHT;
// The maps' alternative: twice as bright, the alpha as it is.
const char* PS_LIGHT_ALT = ZN_PS_LIGHT "add r0.rgb, r0, r0\n";

// ---- Files ----------------------------------------------------------------------------------

constexpr u32 ONE_REGISTER = 1u << 16;
constexpr u32 NONE = 0xFFFFFFFF;
constexpr u16 VERSION_1_1 = 0x101;
constexpr u32 RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHABLENDENABLE = 27;
constexpr u32 BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
constexpr u32 SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, ADDRESS_CLAMP = 3;
constexpr u32 SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7, FILTER_LINEAR = 2;

bool Assemble(const char* text, std::vector<CbShaderConstant> constants, CbShader* shader, std::string* error) {
    if (!CbMaterialAssemble(text, shader, error))
        return false;
    shader->constants = std::move(constants);
    return true;
}

std::string Tokens(const CbShader& s) {
    return std::string(reinterpret_cast<const char*>(s.tokens.data()), s.tokens.size() * 4);
}

// A file of one technique and one pass: the light texture (through the model's texture
// transform 0) and the atlas, drawn by the vertex and pixel programs over what is there by the
// cover's alpha. The constants the graphics core supplies stand for the program table's
// "grConstColor" (the model's colour).
bool File(const char* vertex, const char* pixel, std::string* bytes, std::string* error) {
    std::vector<CbShaderConstant> vertexConstants = {
        {"znAfs", 3 | ONE_REGISTER},          {"znConst3", 4 | ONE_REGISTER},
        {"znConst1", 5 | ONE_REGISTER},       {"znConst2", 6 | ONE_REGISTER},
        {"grViewProjT0", 8 | ONE_REGISTER},   {"grViewProjT1", 9 | ONE_REGISTER},
        {"grViewProjT2", 10 | ONE_REGISTER},  {"grViewProjT3", 11 | ONE_REGISTER},
        {"grWorldViewT0", 12 | ONE_REGISTER}, {"grWorldViewT1", 13 | ONE_REGISTER},
        {"grWorldViewT2", 14 | ONE_REGISTER}, {"grTexTrans0T0", 15 | ONE_REGISTER},
        {"grTexTrans0T1", 16 | ONE_REGISTER}};
    const std::vector<CbShaderConstant> pixelConstants = {{"grModelColor", 0 | ONE_REGISTER},
                                                          {"lightAmbient", 1 | ONE_REGISTER},
                                                          {"lightDiffusePlusAmbient", 2 | ONE_REGISTER}};
    CbShaderData data;
    for (u32 t = 0; t < 2; ++t) {
        CbSampler sampler;
        sampler.word = t;
        sampler.mask = 1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV | 1u << SAMP_MAGFILTER | 1u << SAMP_MINFILTER |
                       1u << SAMP_MIPFILTER;
        sampler.values = {ADDRESS_CLAMP, ADDRESS_CLAMP, FILTER_LINEAR, FILTER_LINEAR, FILTER_LINEAR};
        data.samplers.push_back(sampler);
    }
    CbShader vs, ps;
    if (!Assemble(vertex, vertexConstants, &vs, error) || !Assemble(pixel, pixelConstants, &ps, error))
        return false;
    data.shaders = {ps, vs};
    CbTechnique tech;
    tech.name = "high";
    tech.minCaps[0] = tech.minCaps[1] = VERSION_1_1;
    CbPass pass;
    pass.stateMasks[0] = 1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE;
    pass.stateValues = {BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1};
    pass.samplers = {0, 1};
    pass.textureWords = {0, NONE};
    pass.textureRefs = {NONE, NONE};
    pass.pixelShader = 0;
    pass.secondShader = 1;
    tech.passes.push_back(pass);
    data.techniques.push_back(tech);
    CbMaterialHeader header;
    header.texArrayRange = 0;
    header.textureCount = 2;
    header.texTransformRange = 1;
    header.sortCode = 1;
    header.levelMasks[0] = header.levelMasks[1] = 0;
    header.levelMasks[2] = header.levelMasks[3] = 3;
    *bytes = CbMaterialFile({CbMaterialHeaderChunk(header), CbMaterialShaderChunk(data)});
    return true;
}

}  // namespace

bool CbZnBuildMaterials(std::vector<CbZnMaterial>* out, std::string* error) {
    out->clear();
    for (const auto& [name, text] : {std::pair{"s_psLight", PS_LIGHT}, std::pair{"s_vsSway", VS_SWAY}}) {
        CbShader s;
        if (!Assemble(text, {}, &s, error)) {
            *error = std::string(name) + ": " + *error;
            return false;
        }
        out->push_back({name, Tokens(s)});
    }
    const struct {
        const char* name;
        const char* vertex;
        const char* pixel;
    } files[] = {
        {"s_fileStill", VS_FILE_STILL, PS_LIGHT},
        {"s_fileStillAlt", VS_FILE_STILL, PS_LIGHT_ALT},
        {"s_fileSway", VS_FILE_SWAY, PS_LIGHT},
        {"s_fileSwayAlt", VS_FILE_SWAY, PS_LIGHT_ALT},
    };
    for (const auto& f : files) {
        CbZnMaterial m{f.name, {}};
        if (!File(f.vertex, f.pixel, &m.bytes, error)) {
            *error = std::string(f.name) + ": " + *error;
            return false;
        }
        out->push_back(std::move(m));
    }
    return true;
}

std::string CbZnWriteMaterialSource(const std::vector<CbZnMaterial>& materials) {
    std::vector<std::pair<std::string, std::string>> arrays;
    for (const CbZnMaterial& m : materials)
        arrays.push_back({m.name, m.bytes});
    return CbByteTableSourceText(
        {"// Written by thv-content zone-materials (Tools/ContentBuilder/CbZnMaterials.cpp) from the\n"
         "// programs' text; run it again after changing them. A test checks that this file is current.\n",
         "Engine/Map/Zones/ZnMaterialData.h", "ZnMaterialData", "s_data", "ZN_MATDATA_COUNT", "ZnGetMaterialData",
         "const char* const ZN_PROGRAM_CONSTANTS[ZN_PROGRAM_CONSTANT_COUNT] = {\n"
         "    \"grConstColor\", \"lightAmbient\", \"lightDiffusePlusAmbient\", \"znAfs\", \"znConst3\", \"znConst1\",\n"
         "    \"znConst2\", \"grZhot\", \"grViewProjT0\", \"grViewProjT1\", \"grViewProjT2\", \"grViewProjT3\",\n"
         "    \"grWorldViewT0\", \"grWorldViewT1\", \"grWorldViewT2\", \"grTexTrans0T0\", \"grTexTrans0T1\",\n"
         "};\n"
         "\n"},
        arrays);
}
