// The terrain object: its dimensions, the flat default terrain, creation from data and
// destruction.
#include <cmath>

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Math.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Map/Terrain/TrnInt.h"

using namespace ITerrain;

// Sizes a terrain from a map rectangle, builds either a flat one or one imported from data, and
// tears it down again. TrnCalcDims turns the rectangle into whole chunks, writing its results only
// on success: the adjusted rectangle keeps x0 and y1 and moves x1 and y0. TrnAlloc expects such
// chunk-aligned dimensions and sets up the managers that TrnCreateDefault then fills with heights,
// light, tiles and shadow colour. Whoever receives a terrain ends it with TrnDestroy.
bool TrnCalcDims(const TrnRect& r, TrnCoord* dims, TrnRect* adj) {
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Past 4,096 cells a side (or not finite, or inverted) the rect is refused.
    constexpr float limit = (float)((TRN_DEFAULT_MAX_CELLS + 1) * TRN_XY_DIST);
    // A NaN fails these comparisons too, so it is refused before the rounding to unsigned counts.
    if (!(w >= 0 && w <= limit && h >= 0 && h <= limit))
        return false;
    u32 cells[2] = {MathRoundU(w / TRN_XY_DIST), MathRoundU(h / TRN_XY_DIST)};
    // Counts round up to whole chunks: with N cells to a chunk, 1 becomes N and N + 1 becomes 2N.
    // An empty side gets two chunks.
    for (u32& c : cells)
        c = c ? (c + TRN_CHUNK_CELLS - 1) / TRN_CHUNK_CELLS * TRN_CHUNK_CELLS : 2 * TRN_CHUNK_CELLS;
    // Rounding up can pass the maximum even when the rectangle was within the limit above.
    if (cells[0] > TRN_DEFAULT_MAX_CELLS || cells[1] > TRN_DEFAULT_MAX_CELLS)
        return false;
    *dims = {cells[0], cells[1]};
    *adj = {r.x0, r.y1 - (float)TRN_XY_DIST * cells[1], r.x0 + (float)TRN_XY_DIST * cells[0], r.y1};
    return true;
}

CTerrain* TrnAlloc(TrnCoord dims, const TrnRect& rect, u32 mapFlags) {
    CTerrain* t = new CTerrain;
    t->type = TERRAIN_TYPE_CLIENT;
    t->dims = dims;
    t->chunkDims = {dims.x / TRN_CHUNK_CELLS, dims.y / TRN_CHUNK_CELLS};
    t->mapFlags = mapFlags;
    t->rect = rect;
    MapMgrInit(&t->mapMgr, dims);
    TrnChunkMgrInit(&t->chunkMgr, t->chunkDims);
    TrnTexInit(&t->texMgr);
    TrnPrefsApply(t);
    // This setter flushes and rescans the terrain, so it has to follow the set-up of all the
    // managers.
    if (mapFlags & 0x20)
        TrnTexSetAltMaterials(&t->texMgr, t, 1);
    return t;
}

CTerrain* TrnCreateDefault(const TrnRect& mapRect, u32 mapFlags) {
    TrnCoord dims;
    TrnRect rect;
    if (!TrnCalcDims(mapRect, &dims, &rect)) {
        LogMsg(2, "Terrain: Map rect (%g, %g, %g, %g) is too large for a default terrain.", (double)mapRect.x0,
               (double)mapRect.y0, (double)mapRect.x1, (double)mapRect.y1);
        return nullptr;
    }
    CTerrain* t = TrnAlloc(dims, rect, mapFlags);
    CMapMgr& m = t->mapMgr;
    // Heights sit on cell corners, one more than the cells on each side, hence the inclusive
    // bounds.
    for (u32 y = 0; y <= dims.y; ++y)
        for (u32 x = 0; x <= dims.x; ++x)
            *GridFloat(m.heights, x, y) = -100.0f;
    // The ranges are derived from the heights, so this follows the fill.
    MapMgrUpdateRanges(&m, {0, 0, t->chunkDims.x, t->chunkDims.y});
    const u8 zero = 0;
    MapMgrSetTiles(&m, 1, &zero, &zero);
    // Flat ground: diffuse x sin(sun angle) + ambient, at most 1.
    const ITerrain::CTexMgr& tex = t->texMgr;
    float v = tex.diffuse * std::sin(tex.sunAngle) + tex.ambient;
    // The cap keeps the byte conversion in range: diffuse 0.8, sine 0.5 and ambient 0.4 give 0.8,
    // stored as 204, while a sum of 1.3 is stored as 255.
    v = v < 1.0f ? v : 1.0f;
    const u8 intensity = (u8)MathRoundU(255.0f * v);
    for (u32 y = 0; y <= dims.y; ++y)
        for (u32 x = 0; x <= dims.x; ++x)
            *GridByte(m.intensity, x, y) = intensity;
    MapMgrDefaultShadows(&m);
    // With a count of 0 the names are not read, and the one tile is the "SolidWhite" substitute.
    TrnTexSetTiles(&t->texMgr, t, 0, nullptr);
    const u8 black[3] = {0, 0, 0};
    TrnTexSetShadowColorRgb(&t->texMgr, t, black);
    return t;
}

// Returns null, after logging, when the import fails.
CTerrain* TrnCreate(const TrnMapContext& context, u32 dataBytes, const void* data, const char16_t* names,
                    u32 namesChars) {
    CTerrain* t = TrnDataImport(context, dataBytes, data, names, namesChars);
    if (!t)
        LogMsg(2, "Terrain: Failed to import data.");
    return t;
}

void TrnDestroy(CTerrain* terrain) {
    ASSERTMSG(terrain, "terrain");
    // Pending work is flushed while the managers it uses still exist.
    TrnUpdateFlush(terrain);
    MemFree(terrain->update.cellVertices);
    terrain->update.cellVertices = nullptr;
    TrnTexDestroy(&terrain->texMgr);
    TrnTaskMgrDestroy(&terrain->taskMgr);
    TrnChunkMgrDestroy(&terrain->chunkMgr);
    MapMgrDestroy(&terrain->mapMgr);
    delete terrain;
    // These take no terrain, so they can follow the delete.
    TrnLodShutdown();
    TrnLineScratchFree();
    TrnDecalFree();
}

TrnCoord TrnGetDims(const CTerrain* terrain) {
    ASSERTMSG(terrain, "terrain");
    return terrain->dims;
}

TrnRect TrnGetRect(const CTerrain* terrain) {
    ASSERTMSG(terrain, "terrain");
    return terrain->rect;
}
