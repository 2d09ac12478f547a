// The terrain's texture manager: its settings as the terrain data and the map set them, and the
// texture task's work. The textures, materials and rescans come with the texturing work.
#include <cmath>

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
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
    *tex = {};
    tex->quality = TrnPrefsGet(2);
    tex->layerFlags = LayerFlags(tex->quality);
    tex->lightDir[0] = std::cos(tex->sunAngle);
    tex->lightDir[1] = 0;
    tex->lightDir[2] = std::sin(tex->sunAngle);
    RandomParkMillerSeed(&tex->random, 0);
}

void TrnTexDestroy(CTexMgr* tex) {
    tex->tileColours.Clear();
    tex->tileNames.Clear();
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

void TrnTexSetTiles(CTexMgr* tex, CTerrain*, u32 count, const char16_t* names) {
    tex->tileNames.SetCount(0);
    tex->tileCount = count;
    const char16_t* p = names;
    for (u32 i = 0; i < count; ++i) {
        const u32 chars = StrLen(p) + 1;
        tex->tileNames.Add(p, chars);
        p += chars;
    }
}

// ---- Texture task work ------------------------------------------------------------------------------
//
// Until chunk textures are composed, every cell lists its corners in order, the light and
// colour phases hand the chunk straight to its material, and the material is plain grey.

namespace {

constexpr u32 CELL_CODE_IN_ORDER = 0xE4;  // corners 0, 1, 2, 3 from the lowest priority up
constexpr u32 PHASE_FINISH = 5;
constexpr u32 FINISH_HIGH_COST = 500;
constexpr u32 FINISH_LOW_COST[4] = {1300, 900, 90, 50};
constexpr u32 FINISH_COST_MAX = 1000;
constexpr u32 PLAIN_GREY = 0xFF808080;

bool ToFinish(TextureTask* task) {
    task->phase = PHASE_FINISH;
    return true;
}

bool Finish(CTerrain* terrain, const TextureTask* task, i32* budget, u32 cost) {
    if (*budget < (i32)cost)
        return false;
    *budget -= (i32)cost;
    HGrMaterial material = GrMaterialCreateSolidColor(PLAIN_GREY);
    TrnChunkSetMaterial(TrnChunkLookup(&terrain->chunkMgr, {task->x, task->y}), material);
    HandleCloseSafe(material);
    return true;
}

}  // namespace

void TrnTexComputeCellCodes(CTexMgr* tex, const CTerrain*, TrnCoord chunk) {
    if (tex->codesChunk.x == chunk.x && tex->codesChunk.y == chunk.y)
        return;
    MemSet(tex->cellCodes, CELL_CODE_IN_ORDER, sizeof(tex->cellCodes));
    tex->codesChunk = chunk;
}

bool TrnTexShadowPhase(CTexMgr*, CTerrain*, TextureTask* task, i32*) {
    return ToFinish(task);
}

bool TrnTexLightPhase(CTexMgr*, CTerrain*, TextureTask* task, i32*) {
    return ToFinish(task);
}

bool TrnTexBlendPhase(CTexMgr*, CTerrain*, TextureTask* task, i32*) {
    return ToFinish(task);
}

bool TrnTexMipPhase(CTexMgr*, CTerrain*, TextureTask* task, i32*) {
    return ToFinish(task);
}

bool TrnTexFinishHigh(CTexMgr*, CTerrain* terrain, TextureTask* task, i32* budget) {
    return Finish(terrain, task, budget, FINISH_HIGH_COST);
}

bool TrnTexFinishLow(CTexMgr*, CTerrain* terrain, TextureTask* task, i32* budget) {
    const Chunk* chunk = TrnChunkLookup(&terrain->chunkMgr, {task->x, task->y});
    const u32 level = chunk->texLevel < 3 ? chunk->texLevel : 3;
    const u32 cost = FINISH_LOW_COST[level] < FINISH_COST_MAX ? FINISH_LOW_COST[level] : FINISH_COST_MAX;
    return Finish(terrain, task, budget, cost);
}

void TrnTexLightRect(CTexMgr*, CTerrain*, const TrnVertexRect&) {}

void TrnTexFreeImages(CTexMgr*) {}
