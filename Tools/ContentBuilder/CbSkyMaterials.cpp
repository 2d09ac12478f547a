/*
 * Builds the sky's material files from the sky's program text and turns them into C++ source.
 * CbSkyBuildMaterials walks a table of programs, texture counts and blending; for each row File
 * assembles the two shaders and packs them with samplers, render states and a header into one byte
 * string. CbSkyWriteMaterialSource then takes that list and writes it as byte arrays, so it runs
 * on the builder's result. Failures travel back as false with a text in the caller's error string.
 */
#include "Tools/ContentBuilder/CbSkyMaterials.h"

#include "Base/Rtl/Types.h"
#include "Engine/Map/Environment/EnvSkyMaterials.h"
#include "Engine/Map/Environment/EnvSkyPrograms.h"
#include "Tools/ContentBuilder/CbMaterial.h"

namespace {

constexpr u16 VERSION_1_1 = 0x101;
constexpr u32 RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_CULLMODE = 22, RS_ALPHABLENDENABLE = 27;
constexpr u32 BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6, CULL_NONE = 1;
constexpr u32 SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7, FILTER_LINEAR = 2;

bool Assemble(const EnvSkyProgram& program, CbShader* shader, std::string* error) {
    return CbMaterialAssembleNamed(program.text, program.constantCount, program.constants, shader, error);
}

// One pass of the pixel program over the vertex program, both faces drawn (the domes are seen
// from inside); the second dome's blended by alpha.
bool File(u32 pixel, u32 vertex, u32 textures, bool blended, std::string* bytes, std::string* error) {
    CbShaderData data;
    for (u32 t = 0; t < textures; ++t) {
        CbSampler sampler;
        sampler.word = t;
        // Bits 5, 6 and 7 give 0xE0, and the three values below belong to those bits, so a change
        // to the mask needs a matching change to the list.
        sampler.mask = 1u << SAMP_MAGFILTER | 1u << SAMP_MINFILTER | 1u << SAMP_MIPFILTER;
        sampler.values = {FILTER_LINEAR, FILTER_LINEAR, FILTER_LINEAR};
        data.samplers.push_back(sampler);
    }
    CbShader ps, vs;
    // The pixel program is assembled first and a failure skips the vertex program, so the error
    // text is that of the first one to fail and bytes is left untouched.
    if (!Assemble(EnvSkyPixelProgram(pixel), &ps, error) || !Assemble(EnvSkyVertexProgram(vertex), &vs, error))
        return false;
    data.shaders = {ps, vs};
    CbTechnique tech;
    tech.name = "high";
    tech.minCaps[0] = tech.minCaps[1] = VERSION_1_1;
    CbPass pass;
    pass.stateMasks[0] = 1u << RS_CULLMODE | 1u << RS_ALPHABLENDENABLE;
    pass.stateValues = {CULL_NONE, 0};
    if (blended) {
        pass.stateMasks[0] |= 1u << RS_SRCBLEND | 1u << RS_DESTBLEND;
        // The values stand in ascending order of state number (19, 20, 22, 27), so the blend
        // factors go before the cull mode and the whole list is replaced, not appended to. Only
        // the s_layer2 rows come here; s_domeTwo is drawn unblended.
        pass.stateValues = {BLEND_SRCALPHA, BLEND_INVSRCALPHA, CULL_NONE, 1};
    }
    for (u32 t = 0; t < textures; ++t)
        pass.samplers.push_back(t);
    // These are indices into data.shaders, so they depend on the order {ps, vs} above.
    pass.pixelShader = 0;
    pass.secondShader = 1;
    tech.passes.push_back(pass);
    data.techniques.push_back(tech);
    CbMaterialHeader header;
    header.texArrayRange = 0;
    header.textureCount = (u8)textures;
    header.texTransformRange = 0;
    header.sortCode = blended ? 8 : 1;
    header.levelMasks[0] = header.levelMasks[1] = 0;
    // One bit for each texture: 4 textures give 0xF, 1 gives 0x1.
    header.levelMasks[2] = header.levelMasks[3] = (1u << textures) - 1;
    *bytes = CbMaterialFile({CbMaterialHeaderChunk(header), CbMaterialShaderChunk(data)});
    return true;
}

}  // namespace

// Stops at the first file that fails, with its name put before the error; out then still holds the
// files built before it, so use it only when the result is true. On success out follows the
// table's order.
bool CbSkyBuildMaterials(std::vector<CbSkyMaterial>* out, std::string* error) {
    const struct {
        const char* name;
        u32 pixel, vertex, textures;
        bool blended;
    } files[ENV_SKY_FILES] = {
        {"s_domeOne", ENV_SKY_PS_ONE, ENV_SKY_VS_DOME, 2, false},
        {"s_domeTwo", ENV_SKY_PS_TWO, ENV_SKY_VS_DOME, 4, false},
        {"s_layer2One", ENV_SKY_PS_LAYER2_ONE, ENV_SKY_VS_LAYER2, 1, true},
        {"s_layer2Two", ENV_SKY_PS_LAYER2_TWO, ENV_SKY_VS_LAYER2, 2, true},
    };
    out->clear();
    for (const auto& f : files) {
        CbSkyMaterial m{f.name, {}};
        if (!File(f.pixel, f.vertex, f.textures, f.blended, &m.bytes, error)) {
            *error = std::string(f.name) + ": " + *error;
            return false;
        }
        out->push_back(std::move(m));
    }
    return true;
}

std::string CbSkyWriteMaterialSource(const std::vector<CbSkyMaterial>& materials) {
    std::vector<std::pair<std::string, std::string>> arrays;
    for (const CbSkyMaterial& m : materials)
        arrays.push_back({m.name, m.bytes});
    return CbByteTableSourceText(
        {"// Written by thv-content sky-materials (Tools/ContentBuilder/CbSkyMaterials.cpp) from the sky's\n"
         "// program text; run it again after changing them. A test checks that this file is current.\n",
         "Engine/Map/Environment/EnvSkyMaterials.h", "EnvSkyMaterialFile", "s_files", "ENV_SKY_FILES",
         "EnvSkyGetMaterialFile", ""},
        arrays);
}
