/*
 * Turns the water's program text into material files and those into C++ source. For each file the
 * passes are assembled one after another into shared lists of samplers and shaders, which the
 * passes refer to by index; the technique and a header counted from the same loop then complete
 * it. The source writer takes the finished materials, so the build must have succeeded first.
 */
#include "Tools/ContentBuilder/CbWaterMaterials.h"

#include "Base/Rtl/Types.h"
#include "Engine/Map/MapWaterMaterials.h"
#include "Engine/Map/MapWaterPrograms.h"
#include "Tools/ContentBuilder/CbMaterial.h"

namespace {

constexpr u16 PS_2_0 = 0x200, VS_1_1 = 0x101;
constexpr u32 RS_SRCBLEND = 19, RS_DESTBLEND = 20, RS_ALPHABLENDENABLE = 27;
constexpr u32 BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6;
constexpr u32 SAMP_ADDRESSU = 1, SAMP_ADDRESSV = 2, SAMP_MAGFILTER = 5, SAMP_MINFILTER = 6, SAMP_MIPFILTER = 7;
constexpr u32 ADDRESS_CLAMP = 3, FILTER_LINEAR = 2;
constexpr u32 SOURCE_MATRIX_3D = 0x10000;  // the coordinate set's matrix takes (x, y, z, 1)
// Pass flags (the record's last word): back faces culled, the coordinate sets' matrices uploaded.
constexpr u32 PASS_CULL_CCW = 0x1, PASS_TEXTURE_MATRICES = 0x800;
constexpr u32 SORT_CODE_5 = 5;  // sort order 5, the water's

// The textures of technique 4's two passes, as the program materials take them; technique 3
// has the first four. Lookups and the reflection are clamped, the tiling textures wrap.
enum : u32 { PERTURBATION, REFLECTION, FRESNEL, PATTERN, PERTURBATION_2, SPECULAR, FRESNEL_2, TEXTURES };
// Indexed by the enum above, so both must change together.
constexpr bool CLAMPED[TEXTURES] = {false, true, true, false, false, true, true};
// The last 0 only fills the row: the count of 3 below stops before it, otherwise PERTURBATION
// would be bound again.
constexpr u32 PASS_TEXTURES[MAP_WATER_PASSES][4] = {{PERTURBATION, REFLECTION, FRESNEL, PATTERN},
                                                     {PERTURBATION_2, SPECULAR, FRESNEL_2, 0}};
constexpr u32 PASS_TEXTURE_COUNTS[MAP_WATER_PASSES] = {4, 3};

// The values carry no state numbers: they follow the mask's set bits from the lowest up. The
// address states 1 and 2 therefore come before the filters 5, 6 and 7, and a clamped texture has
// five values instead of three.
CbSampler Sampler(u32 texture) {
    CbSampler s;
    s.word = texture;
    s.mask = 1u << SAMP_MAGFILTER | 1u << SAMP_MINFILTER | 1u << SAMP_MIPFILTER;
    s.values = {FILTER_LINEAR, FILTER_LINEAR, FILTER_LINEAR};
    if (CLAMPED[texture]) {
        s.mask |= 1u << SAMP_ADDRESSU | 1u << SAMP_ADDRESSV;
        s.values = {ADDRESS_CLAMP, ADDRESS_CLAMP, FILTER_LINEAR, FILTER_LINEAR, FILTER_LINEAR};
    }
    return s;
}

// Passes blended by the source alpha over what is drawn, as the program materials' frame
// blend; the disc's back faces culled, as the other techniques cull them.
bool File(u32 passes, std::string* bytes, std::string* error) {
    CbShaderData data;
    CbTechnique tech;
    tech.name = "high";
    tech.minCaps[0] = PS_2_0;
    tech.minCaps[1] = VS_1_1;
    u32 textures = 0;
    for (u32 p = 0; p < passes; ++p) {
        const MapWaterProgram& pixel = MapWaterPixelProgram(p);
        const MapWaterProgram& vertex = MapWaterVertexProgram(p);
        CbShader ps, vs;
        if (!CbMaterialAssembleNamed(pixel.text, pixel.constantCount, pixel.constants, &ps, error) ||
            !CbMaterialAssembleNamed(vertex.text, vertex.constantCount, vertex.constants, &vs, error))
            return false;
        CbPass pass;
        // Bits 19, 20 and 27, matched in that order by the three values below.
        pass.stateMasks[0] = 1u << RS_SRCBLEND | 1u << RS_DESTBLEND | 1u << RS_ALPHABLENDENABLE;
        pass.stateValues = {BLEND_SRCALPHA, BLEND_INVSRCALPHA, 1};
        for (u32 s = 0; s < PASS_TEXTURE_COUNTS[p]; ++s) {
            // The index is taken before the sampler is added, so pass 0 refers to 0 to 3 and pass
            // 1 to 4 to 6.
            pass.samplers.push_back((u32)data.samplers.size());
            data.samplers.push_back(Sampler(PASS_TEXTURES[p][s]));
            ++textures;
        }
        // The surface pass reads transforms 0 to 2, the highlight's also 3.
        for (u32 t = 0; t < 3 + p; ++t) {
            pass.textureWords.push_back(SOURCE_MATRIX_3D);
            pass.textureRefs.push_back(t);
        }
        pass.bits = PASS_CULL_CCW | PASS_TEXTURE_MATRICES;
        pass.pixelShader = (u32)data.shaders.size();
        // The pixel program must be added first and its vertex program right after it: pass 0 has
        // shaders 0 and 1, pass 1 has 2 and 3.
        pass.secondShader = pass.pixelShader + 1;
        data.shaders.push_back(ps);
        data.shaders.push_back(vs);
        tech.passes.push_back(pass);
    }
    data.techniques.push_back(tech);
    CbMaterialHeader header;
    header.texArrayRange = 0;
    header.textureCount = (u8)textures;
    header.texTransformRange = (u8)MapWaterFileTransforms(passes - 1);
    header.sortCode = SORT_CODE_5;
    header.levelMasks[0] = header.levelMasks[1] = 0;
    // One bit for each texture: four give 0xF, seven give 0x7F. This fits because the enum numbers
    // the textures in pass order without gaps.
    header.levelMasks[2] = header.levelMasks[3] = (1u << textures) - 1;
    *bytes = CbMaterialFile({CbMaterialHeaderChunk(header), CbMaterialShaderChunk(data)});
    return true;
}

}  // namespace

// On failure the error is prefixed with the file's name, and the list may already hold the file
// built before it, so use it only after true.
bool CbWaterBuildMaterials(std::vector<CbWaterMaterial>* out, std::string* error) {
    const struct {
        const char* name;
        u32 passes;
    } files[MAP_WATER_FILES] = {{"s_surface", 1}, {"s_surfaceSpecular", 2}};
    out->clear();
    for (const auto& f : files) {
        CbWaterMaterial m{f.name, {}};
        if (!File(f.passes, &m.bytes, error)) {
            *error = std::string(f.name) + ": " + *error;
            return false;
        }
        out->push_back(std::move(m));
    }
    return true;
}

// Keeps the order of the list it is given, which must be the order of the build.
std::string CbWaterWriteMaterialSource(const std::vector<CbWaterMaterial>& materials) {
    std::vector<std::pair<std::string, std::string>> arrays;
    for (const CbWaterMaterial& m : materials)
        arrays.push_back({m.name, m.bytes});
    return CbByteTableSourceText(
        {"// Written by thv-content water-materials (Tools/ContentBuilder/CbWaterMaterials.cpp) from the\n"
         "// water's program text; run it again after changing them. A test checks that this file is current.\n",
         "Engine/Map/MapWaterMaterials.h", "MapWaterMaterialFile", "s_files", "MAP_WATER_FILES",
         "MapWaterGetMaterialFile", ""},
        arrays);
}
