// The chunks' materials (texture task phase 5): the light map made a texture and kept by the
// chunk, and the material the display mode and the device's capabilities choose. Kinds that
// need material programs fall back, when the device lacks them or refuses one, to layer
// materials, and a device without programs draws the built-in material files.
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMatConst.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/TrnInt.h"
#include "Engine/Map/Terrain/TrnMaterialData.h"

using namespace ITerrain;

namespace {

constexpr u32 FINISH_HIGH_COST = 500;
constexpr u32 FINISH_LOW_COST[4] = {1300, 900, 90, 50};
constexpr u32 FINISH_COST_MAX = 1000;
constexpr u32 COLOUR_TEXTURE_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FULL_DETAIL;
constexpr u32 LAYER_FLAGS_LIT = 0x62;
// The overlay layer follows the model's texture transform (slot 0) over the whole map.
constexpr u32 OVERLAY_FLAGS = GR_TEXFLAG_TRANSFORM | 0x180;
constexpr u32 FLAT_FLAGS = 0x400180;
constexpr u32 PROGRAM_MATERIAL_FLAGS = 0x1000400;
// The first layer loads the colour; the ones above lay theirs over it by their alpha.
constexpr u32 BLEND_OP = 7;
constexpr u32 LAYER_OPS[4] = {GR_TEXOP_LOAD, BLEND_OP, BLEND_OP, BLEND_OP};
constexpr i32 HIGH_SETS[4] = {0, 1, 2, 3};
constexpr i32 LOW_SETS[2] = {0, 0};

// Capability bits (device metric 19).
constexpr u32 CAPS_PROGRAMS = 0x200;
constexpr u32 CAPS_PROGRAM_KINDS = 0x8000 | 0x400000;

enum : u32 {
    TEST_FAILED = 0,
    TEST_UNTESTED = 1,
    TEST_WORKING = 2,
};
enum : u32 {
    TEST_HIGH_PROGRAM,
    TEST_HIGH_STAGES,
    TEST_LOW_PROGRAM,
};

u32 Caps() {
    return GrDeviceExists() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0;
}

// A program or stage kind's material under its test state: made and validated the first time,
// used without validation once it worked, never made again once it failed.
HGrMaterial Tested(u32* state, HGrMaterial material) {
    if (*state == TEST_FAILED || !material) {
        HandleCloseSafe(material);
        if (*state == TEST_UNTESTED)
            *state = TEST_FAILED;
        return nullptr;
    }
    if (*state == TEST_WORKING)
        return material;
    // The terrain's update runs inside the game view's frame, after the interface has drawn:
    // the device validates only between sub-frames.
    if (GrDeviceInSubFrame(nullptr))
        GrDeviceFlush(nullptr);
    if (GrDeviceValidateMaterial(nullptr, material)) {
        *state = TEST_WORKING;
        return material;
    }
    HandleClose(material);
    *state = TEST_FAILED;
    return nullptr;
}

HGrMaterialProgram Program(CTexMgr* tex, u32 which) {
    HGrMaterialProgram& p = tex->programs[which - TRN_MATDATA_PS_BASIC_HIGH];
    if (!p) {
        const TrnMaterialData& d = TrnGetMaterialData(which);
        const u32 kind = which == TRN_MATDATA_VS_HIGH || which == TRN_MATDATA_VS_LOW ? GR_PROGRAM_VERTEX
                                                                                       : GR_PROGRAM_PIXEL;
        p = GrMaterialProgramCreate(kind, d.bytes, d.data, TRN_PROGRAM_CONSTANT_COUNT, TRN_PROGRAM_CONSTANTS);
    }
    return p;
}

HGrMaterial ProgramMaterial(CTexMgr* tex, bool high, const HGrTexture* textures) {
    const HGrMaterialProgram pixel = Program(tex, high ? TRN_MATDATA_PS_BASIC_HIGH : TRN_MATDATA_PS_BASIC_LOW);
    const HGrMaterialProgram vertex = Program(tex, high ? TRN_MATDATA_VS_HIGH : TRN_MATDATA_VS_LOW);
    const u32 count = high ? 4 : 2, blend = GR_TEXOP_LOAD;
    return GrMaterialCreateProgram(1, &pixel, &vertex, &count, textures, nullptr, high ? HIGH_SETS : LOW_SETS,
                                   nullptr, &blend, PROGRAM_MATERIAL_FLAGS, 0);
}

HGrMaterial FileMaterial(u32 which, u32 count, const HGrTexture* textures) {
    const TrnMaterialData& d = TrnGetMaterialData(which);
    return GrMaterialCreateFromData(d.bytes, d.data, count, textures, 0, nullptr, 0);
}

HGrMaterial Layers(CTexMgr* tex, u32 count, const HGrTexture* textures, const u32* flags, const i32* sets) {
    u32 f[4];
    for (u32 i = 0; i < count; ++i)
        f[i] = flags ? flags[i] : tex->layerFlags | LAYER_FLAGS_LIT;
    return GrMaterialCreate(count, textures, LAYER_OPS, f, sets, nullptr, 0, 0);
}

// Basic high (A, A, A, Lm): the program, else three layers of the atlas; without programs the
// built-in file.
HGrMaterial BasicHigh(CTexMgr* tex, HGrTexture atlas, HGrTexture light) {
    const HGrTexture textures[4] = {atlas, atlas, atlas, light};
    const u32 caps = Caps();
    if (!(caps & CAPS_PROGRAMS))
        return FileMaterial(tex->altMaterials ? TRN_MATDATA_FILE_HIGH_ALT : TRN_MATDATA_FILE_HIGH, 4, textures);
    if ((caps & CAPS_PROGRAM_KINDS) == CAPS_PROGRAM_KINDS && tex->materialTests[TEST_HIGH_PROGRAM] != TEST_FAILED)
        if (HGrMaterial m = Tested(&tex->materialTests[TEST_HIGH_PROGRAM], ProgramMaterial(tex, true, textures)))
            return m;
    return Layers(tex, 3, textures, nullptr, HIGH_SETS);
}

// Basic low (C, Lm): the program, else one layer of the colour texture; without programs the
// built-in file.
HGrMaterial BasicLow(CTexMgr* tex, HGrTexture colour, HGrTexture light) {
    const HGrTexture textures[2] = {colour, light};
    const u32 caps = Caps();
    if (!(caps & CAPS_PROGRAMS))
        return FileMaterial(tex->altMaterials ? TRN_MATDATA_FILE_LOW_ALT : TRN_MATDATA_FILE_LOW, 2, textures);
    if ((caps & CAPS_PROGRAM_KINDS) == CAPS_PROGRAM_KINDS && tex->materialTests[TEST_LOW_PROGRAM] != TEST_FAILED)
        if (HGrMaterial m = Tested(&tex->materialTests[TEST_LOW_PROGRAM], ProgramMaterial(tex, false, textures)))
            return m;
    return Layers(tex, 1, textures, nullptr, LOW_SETS);
}

HGrTexture Black(CTexMgr* tex) {
    if (!tex->black)
        tex->black = GrTextureCreateSolidColor(0);
    return tex->black;
}

// The tiles (the atlas three times, or the colour texture) with one more layer over them.
HGrMaterial OverTiles(CTexMgr* tex, bool high, HGrTexture colour, HGrTexture top, u32 topFlags) {
    const u32 word = tex->layerFlags;
    const HGrTexture textures[4] = {colour, high ? colour : top, colour, top};
    const u32 flags[4] = {word, high ? word : topFlags, word, topFlags};
    return high ? Layers(tex, 4, textures, flags, HIGH_SETS) : Layers(tex, 2, textures, flags, LOW_SETS);
}

// The chunk's material for the display mode over its colour (the atlas for the per-cell mesh)
// and its light map.
HGrMaterial Choose(CTexMgr* tex, bool high, HGrTexture colour, HGrTexture light) {
    switch (tex->m_displayMode) {
        case 0:
        case 2: return high ? BasicHigh(tex, colour, light) : BasicLow(tex, colour, light);
        case 1:
            ASSERTMSG(tex->m_overlayTexture, "m_overlayTexture");
            return OverTiles(tex, high, colour, (HGrTexture)tex->m_overlayTexture, OVERLAY_FLAGS);
        case 3: return OverTiles(tex, high, colour, Black(tex), FLAT_FLAGS);
        case 4: {
            const HGrTexture textures[4] = {colour, high ? colour : light, colour, light};
            const u32 which = high ? (tex->altMaterials ? TRN_MATDATA_FILE_HIGH_GREY_ALT : TRN_MATDATA_FILE_HIGH_GREY)
                                   : (tex->altMaterials ? TRN_MATDATA_FILE_LOW_GREY_ALT : TRN_MATDATA_FILE_LOW_GREY);
            return FileMaterial(which, high ? 4 : 2, textures);
        }
        default: ASSERTMSG(false, "No valid case for switch variable 'm_displayMode'"); return nullptr;
    }
}

// The chunk takes the light map (kept for queries) and the material as pending; the local
// references go.
void Install(CTerrain* terrain, const TextureTask* task, HGrTexture light, HGrMaterial material) {
    Chunk* chunk = TrnChunkLookup(&terrain->chunkMgr, {task->x, task->y});
    TrnChunkSetPendingTexture(chunk, light);
    TrnChunkSetMaterial(chunk, material);
    if (chunk->FlagTest(CHUNK_FLAG_CELL_MESH))
        chunk->flags |= CHUNK_FLAG_PENDING_CELL_MATERIAL;
    HandleCloseSafe(material);
    HandleCloseSafe(light);
}

// The light map under construction as a texture, which takes its image.
HGrTexture LightTexture(CTexMgr* tex, u32 level) {
    ASSERTMSG(tex->m_lightMap, "m_lightMap");
    const u32 side = LIGHT_MAP_SIDE >> level;
    const HGrTexture light = GrTextureCreate(tex->m_lightMap, GR_FORMAT_DXT5, {side, side},
                                             GrImageCalcLevelCount({side, side}), GR_TEXTURE_TRANSFER_OWNERSHIP);
    tex->m_lightMap = nullptr;
    return light;
}

}  // namespace

bool TrnTexFinishHigh(CTexMgr* tex, CTerrain* terrain, TextureTask* task, i32* budget) {
    ASSERTMSG(TrnChunkLookup(&terrain->chunkMgr, {task->x, task->y})->texLevel == 0, "level == 0");
    if (!TrnCharge(budget, FINISH_HIGH_COST))
        return false;
    const HGrTexture light = LightTexture(tex, 0);
    Install(terrain, task, light, Choose(tex, true, tex->atlas.texture, light));
    return true;
}

bool TrnTexFinishLow(CTexMgr* tex, CTerrain* terrain, TextureTask* task, i32* budget) {
    const Chunk* chunk = TrnChunkLookup(&terrain->chunkMgr, {task->x, task->y});
    const u32 level = chunk->texLevel < 3 ? chunk->texLevel : 3;
    if (!TrnCharge(budget, FINISH_LOW_COST[level] < FINISH_COST_MAX ? FINISH_LOW_COST[level] : FINISH_COST_MAX))
        return false;
    ASSERTMSG(tex->m_loResBuffer, "m_loResBuffer");
    const u32 side = COLOUR_TEXTURE_SIDE >> level;
    const HGrTexture colour = GrTextureCreate(tex->m_loResBuffer, GR_FORMAT_DXT1, {side, side},
                                              GrImageCalcLevelCount({side, side}), COLOUR_TEXTURE_FLAGS);
    tex->m_loResBuffer = nullptr;
    const HGrTexture light = LightTexture(tex, level);
    Install(terrain, task, light, Choose(tex, false, colour, light));
    HandleClose(colour);
    return true;
}

void TrnTexSetLightConstants(CTerrain* terrain, const u8 diffuse[3], f32 diffuseIntensity, const u8 ambient[3],
                             f32 ambientIntensity, const f32*) {
    TrnCheckClient(terrain);
    if (!GrDeviceExists())
        return;
    // Colours come blue, green, red; constants are red, green, blue, alpha. The diffuse part
    // follows the height of the sun: the z of the light's travel.
    const float z = terrain->texMgr.lightDir[2];
    float a[4], dpa[4];
    for (u32 c = 0; c < 3; ++c) {
        a[c] = (float)ambient[2 - c] / 255.0f * ambientIntensity;
        const float sum = a[c] + z * diffuseIntensity * (float)diffuse[2 - c] / 255.0f;
        dpa[c] = sum < 1.0f ? sum : 1.0f;
    }
    a[3] = dpa[3] = 1.0f;
    static const u32 ambientId = GrMatConstGet("lightAmbient");
    static const u32 sumId = GrMatConstGet("lightDiffusePlusAmbient");
    GrDeviceSetConstant(nullptr, ambientId, a);
    GrDeviceSetConstant(nullptr, sumId, dpa);
}

void TrnTexMaterialsDestroy(CTexMgr* tex) {
    for (HGrMaterialProgram& p : tex->programs) {
        HandleCloseSafe(p);
        p = nullptr;
    }
    HandleCloseSafe(tex->black);
    tex->black = nullptr;
}
