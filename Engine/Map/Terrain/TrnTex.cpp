// The terrain's texture manager: its settings as the terrain data and the map set them, and the
// texture task's finish: the chunk's textures and material.
#include <cmath>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrStage.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

namespace {

constexpr float SHADOW_CAP = 0.15f * 255.0f;  // the brightest channel of a shadow colour

u32 LayerFlags(u32 quality) {
    return quality < 3 ? 0x180 : 0x2180;
}

}  // namespace

void TrnTexInit(CTexMgr* tex) {
    tex->quality = TrnPrefsGet(2);
    tex->layerFlags = LayerFlags(tex->quality);
    tex->lightDir[0] = std::cos(tex->sunAngle);
    tex->lightDir[1] = 0;
    tex->lightDir[2] = std::sin(tex->sunAngle);
    RandomParkMillerSeed(&tex->random, 0);
}

void TrnTexDestroy(CTexMgr* tex) {
    TrnTexFreeImages(tex);
    TrnTexTilesDestroy(tex);
    tex->shinyName.Clear();
}

void TrnTexSetAmbient(CTexMgr* tex, CTerrain*, float factor) {
    tex->ambient = factor;
}

void TrnTexSetDiffuse(CTexMgr* tex, CTerrain*, float factor) {
    tex->diffuse = factor;
}

void TrnTexSetSunAngle(CTexMgr* tex, CTerrain*, float angle) {
    tex->sunAngle = angle;
    tex->lightDir[0] = std::cos(angle);
    tex->lightDir[1] = 0;
    tex->lightDir[2] = std::sin(angle);
}

void TrnTexSetShadowColor(CTexMgr* tex, CTerrain*, u16 rgb565) {
    tex->shadowColour = (u32)rgb565 | (u32)rgb565 << 16;
}

void TrnTexSetShadowColorRgb(CTexMgr* tex, CTerrain* terrain, const u8 bgr[3]) {
    float c[3] = {(float)bgr[0], (float)bgr[1], (float)bgr[2]};
    const float top = std::fmax(c[0], std::fmax(c[1], c[2]));
    u32 v[3];
    for (u32 i = 0; i < 3; ++i) {
        if (top > SHADOW_CAP)
            c[i] = c[i] * SHADOW_CAP / top;
        v[i] = (u32)std::lround(c[i]);
    }
    const u32 b = (v[0] * 31 + 128) / 255, g = (v[1] * 63 + 128) / 255, r = (v[2] * 31 + 128) / 255;
    TrnTexSetShadowColor(tex, terrain, (u16)(r << 11 | g << 5 | b));
}

void TrnTexSetAltMaterials(CTexMgr* tex, CTerrain*, u32 flag) {
    tex->altMaterials = flag;
}

void TrnTexSetQuality(CTexMgr* tex, u32 quality) {
    tex->quality = quality;
    tex->layerFlags = LayerFlags(quality);
}

void TrnTexSetShiny(CTexMgr* tex, const char16_t* name, float strength, float scale, float normalScale,
                    float height) {
    tex->shinyStrength = strength;
    tex->shinyScale = scale;
    tex->shinyNormalScale = normalScale;
    tex->shinyHeight = height;
    tex->shinyName.SetCount(0);
    if (name)
        tex->shinyName.Add(name, StrLen(name) + 1);
}

// ---- Texture task work ------------------------------------------------------------------------------

namespace {

constexpr u32 FINISH_HIGH_COST = 500;
constexpr u32 FINISH_LOW_COST[4] = {1300, 900, 90, 50};
constexpr u32 FINISH_COST_MAX = 1000;
constexpr u32 COLOUR_TEXTURE_FLAGS = GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FULL_DETAIL;
constexpr u32 LAYER_FLAGS_LIT = 0x62;
// The first layer loads the colour; the ones above lay their tiles over it by their alpha.
constexpr u32 LAYER_OPS[3] = {GR_TEXOP_LOAD, 7, 7};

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
    const HGrTexture atlas = tex->atlas.texture;
    const HGrTexture textures[3] = {atlas, atlas, atlas};
    const u32 flags[3] = {tex->layerFlags | LAYER_FLAGS_LIT, tex->layerFlags | LAYER_FLAGS_LIT,
                          tex->layerFlags | LAYER_FLAGS_LIT};
    Install(terrain, task, light, GrMaterialCreate(3, textures, LAYER_OPS, flags, nullptr, nullptr, 0, 0));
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
    const u32 flags = tex->layerFlags | LAYER_FLAGS_LIT;
    Install(terrain, task, light, GrMaterialCreate(1, &colour, LAYER_OPS, &flags, nullptr, nullptr, 0, 0));
    HandleClose(colour);
    return true;
}
