#include "Tools/ContentBuilder/CbFootprintMaterial.h"

#include <iterator>
#include <vector>

#include "Base/Rtl/Types.h"
#include "Tools/ContentBuilder/CbMaterial.h"

namespace {

// Registers: c0-c3 grWorldViewProj, c4-c6 grView's rows, c7-c9 grWorld's rows, c10
// grLightDirDir0, c11 grHazeHeight, c12 grHazeParams. Inputs of vertex format 309: position,
// normal N, texture coordinates, tangent S and binormal F (S and F carry the ground's bump
// scale).
//   oD0 = 0.5 (S.l, F.l, N.l) + 0.5 with l the sun's direction towards the light in the
//         model's frame: -(L.x w0 + L.y w1 + L.z w2);
//   oD1 = 0.5 (N.w0, N.w1, N.w2) + 0.5, the normal in the world;
//   fog = max(1 - d H.y, min(H.w - p.z H.z, P.w - d P.z)) with d the view depth.
const char* VS_BUMP =
    "vs_1_1\n"
    "def c13, 0.5, -0.5, 1, 0\n"
    "dcl_position v0\n"
    "dcl_normal v1\n"
    "dcl_texcoord0 v2\n"
    "dcl_tangent v3\n"
    "dcl_binormal v4\n"
    "dp4 oPos.x, v0, c0\n"
    "dp4 oPos.y, v0, c1\n"
    "dp4 oPos.z, v0, c2\n"
    "dp4 oPos.w, v0, c3\n"
    // r0 = L.x w0 + L.y w1 + L.z w2 = -l.
    "mul r0.xyz, c7, c10.x\n"
    "mad r0.xyz, c8, c10.y, r0\n"
    "mad r0.xyz, c9, c10.z, r0\n"
    "dp3 r1.x, v3, r0\n"
    "dp3 r1.y, v4, r0\n"
    "dp3 r1.z, v1, r0\n"
    "mad oD0.xyz, r1, c13.y, c13.x\n"
    "mov oD0.w, c13.z\n"
    "dp3 r2.x, v1, c7\n"
    "dp3 r2.y, v1, c8\n"
    "dp3 r2.z, v1, c9\n"
    "mad oD1.xyz, r2, c13.x, c13.x\n"
    "mov oD1.w, c13.z\n"
    "mov oT0, v2\n"
    "dp4 r3.x, v0, c6\n"
    "mad r4.x, -r3.x, c11.y, c13.z\n"
    "mad r4.y, -v0.z, c11.z, c11.w\n"
    "mad r4.z, -r3.x, c12.z, c12.w\n"
    "min r4.y, r4.y, r4.z\n"
    "max r4.x, r4.x, r4.y\n"
    "mov oFog, r4.x\n";
const char* const VS_CONSTANTS[] = {"grWorldViewProj", "grView", "grWorld", "grLightDirDir0", "grHazeHeight",
                                    "grHazeParams"};
const u32 VS_REGISTERS[][2] = {{0, 4}, {4, 3}, {7, 3}, {10, 1}, {11, 1}, {12, 1}};

// n = 2 texel - 1 (the normal map), l = 2 oD0 - 1; n.l - l.z + 0.5 in all four channels (a
// flat texel gives 0.5, which leaves the ground as it is).
const char* PS_BUMP =
    "ps_1_1\n"
    "def c0, 0.5, 0.5, 0.5, 0.5\n"
    "def c1, 0, 0, 1, 0\n"
    "tex t0\n"
    "dp3 r0, t0_bx2, v0_bx2\n"
    "dp3 r1, v0_bx2, c1\n"
    "sub r0, r0, r1\n"
    "add r0, r0, c0\n";

constexpr u16 VERSION_1_1 = 0x101;
// Render states: the print multiplies the ground by twice its value (0.5 keeps it).
constexpr u32 RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHABLENDENABLE = 27;
constexpr u32 BLEND_SRCCOLOR = 3, BLEND_DESTCOLOR = 9;
constexpr u32 SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7;
constexpr u32 ADDRESS_CLAMP = 3, FILTER_LINEAR = 2;

}  // namespace

bool CbFootprintBuildMaterial(std::string* bytes, std::string* error) {
    CbShader ps, vs;
    if (!CbMaterialAssemble(PS_BUMP, &ps, error) || !CbMaterialAssemble(VS_BUMP, &vs, error))
        return false;
    for (u32 i = 0; i < std::size(VS_CONSTANTS); ++i)
        vs.constants.push_back({VS_CONSTANTS[i], VS_REGISTERS[i][0] | VS_REGISTERS[i][1] << 16});
    CbShaderData data;
    CbSampler sampler;
    sampler.word = 0;
    sampler.mask = 1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV | 1u << SAMP_MAGFILTER | 1u << SAMP_MINFILTER |
                   1u << SAMP_MIPFILTER;
    sampler.values = {ADDRESS_CLAMP, ADDRESS_CLAMP, FILTER_LINEAR, FILTER_LINEAR, FILTER_LINEAR};
    data.samplers.push_back(sampler);
    data.shaders = {ps, vs};
    CbTechnique tech;
    tech.name = "high";
    tech.minCaps[0] = tech.minCaps[1] = VERSION_1_1;
    CbPass pass;
    pass.stateMasks[0] = 1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE;
    pass.stateValues = {BLEND_DESTCOLOR, BLEND_SRCCOLOR, 1};
    pass.samplers.push_back(0);
    pass.pixelShader = 0;
    pass.secondShader = 1;
    tech.passes.push_back(pass);
    data.techniques.push_back(tech);
    CbMaterialHeader header;
    header.texArrayRange = 0;
    header.textureCount = 1;
    header.texTransformRange = 0;
    header.sortCode = 8;
    // Lit: the draw binds the sun (grLightDirDir0) for the vertex program.
    header.bits = 0x2;
    header.levelMasks[0] = header.levelMasks[1] = 0;
    header.levelMasks[2] = header.levelMasks[3] = 1;
    *bytes = CbMaterialFile({CbMaterialHeaderChunk(header), CbMaterialShaderChunk(data)});
    return true;
}

std::string CbFootprintWriteMaterialSource(const std::string& bytes) {
    return "// Written by thv-content footprint-material (Tools/ContentBuilder/CbFootprintMaterial.cpp) from\n"
           "// the bump-mapped prints' program text; run it again after changing them. A test checks that\n"
           "// this file is current.\n"
           "#include \"Kx/AgentView/AvFootprintMaterial.h\"\n\nnamespace {\n" +
           CbByteArraysSource({{"s_bump", bytes}}) +
           "\n}  // namespace\n\n"
           "const u8* AvFootprintBumpMaterial(u32* bytes) {\n"
           "    *bytes = sizeof s_bump;\n"
           "    return s_bump;\n"
           "}\n";
}
